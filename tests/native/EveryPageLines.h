// One step line per command code that has a page (two where a choice changes the line's
// shape), with values that differ from every page's start values, so a field that a reader
// drops shows. Shared by the tests of the line reader and of the dialog.
#pragma once

#include <vector>

#define PW(hex) "~\b" hex "0\b0"

// One line per command code with a page (two where a choice changes the line's shape), with
// values that differ from every page's start values, so a field the reader drops shows.
inline const std::vector<const char*> kEveryPageLine = {
    "START: \"C:\\Tools\\app.exe\",\"-a,-b\",3,\"C:\\Work\"",
    "DDE: \"Excel\",\"System\",\"[Run(a,b)]\",1",
    "SCRIPT: \"C:\\Scripts\\a,\"b\".bas\"",
    "SOUND: \"C:\\ding,dong.wav\",0",
    "SOUND: \"\",2",
    "PAUSE: 15 seconds",
    "FOCUS: \"Untitled, Notepad\",1,0,0",
    "OS: Login,\"joe\",\"p,w\",\"HOME\"",
    "SEND: 0,\"250\",%f\"x\",y~",
    "WAIT: \"Save As, please\",10,1,2,0,\"Backup, full\"",
    "WAIT: \"Setup\",1,0,3,1,\"\"",
    "INTERNET: \"My ISP, fast\",0",
    "RECORD: \"C:\\rec.dat\"",
    "OPEN: \"C:\\Docs\\a, b.txt\"",
    "PRINT: \"C:\\report,2.txt\"",
    "MESSAGE: \"Hello, world\",1",
    "REMINDER: \"Call Bob, then Ann\",15",
    "POP: \"pop.example.com\",\"joe\",\"" PW("616263") "\",0,1",
    "COPY: \"C:\\a,1.txt\",\"D:\\b.txt\"",
    "RENAME: \"C:\\old.txt\",\"C:\\new.txt\"",
    "MOVE: \"C:\\*.log\",\"D:\\Logs\"",
    "FTPUPLOAD: \"ftp.example.com\",\"joe\",\"" PW("") "\",2121,\"C:\\up,1.txt\",\"/in/up.txt\",\"\",0",
    "FTPDOWNLOAD: \"127.0.0.1\",\"u\",\"" PW("22702C22") "\",2121,\"C:\\dn.txt\",\"dn.txt\",\"C:\\ftp.log\",1",
    "DELETE: \"C:\\tmp\\*.bak\"",
    "MAKEDIR: \"C:\\New\"",
    "REMDIR: \"C:\\Old\"",
    "FTPRENAME: \"/a,b.txt\",\"/b.txt\"",
    "FTPDELETE: \"/old/*.log\"",
    "FTPMAKEDIR: \"/new\"",
    "FTPREMDIR: \"/gone\"",
    "FTPLOGIN: \"127.0.0.1\",\"ftpuser\",\"" PW("6D6540") "\",21,\"C:\\ftp,log.txt\",0",
    "FTPUPLOADEX: \"C:\\up.txt\",\"/up.txt\",2",
    "FTPDNLOADEX: \"/dn.txt\",\"C:\\dn.txt\",1",
    "FTPCD: \"/pub\"",
    "CD: \"C:\\Work\"",
    "REM: \"Nightly backup\"",
    "ENDLOOP: 3",
    "SMTP: \"mail.example.com\",\"me@example.com\",\"a@example.com,b@example.com\",\"cc@example.com\",\"Report, weekly\",\"C:\\Taskvane\\19986109573\"",
    "MAXIMIZE: \"Calc\",0,0,0",
    "MINIMIZE: \"Calc\",1,0,0",
    "RESTORE: \"Calc - 1\",0,0,0",
    "FINDTEXT: \"*\",1,0,0,\"Error, fatal\",1",
    "CLOSEWIND: \"Error\",1,0,0",
    "HIDE: \"Console\",0,0,0",
    "UNHIDE: \"Console\",0,0,0",
};
