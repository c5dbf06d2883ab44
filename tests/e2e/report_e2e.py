"""A printed report on a real printer queue: CUPS with a PDF queue as the default printer, which
Wine takes as its own default. The task's properties report becomes a PDF whose text must hold
the task's name and steps."""

import os
import pwd
import shutil
import subprocess
import sys

from tvharness import BUILD, check, run_tests, wait_for, winpath

PEER_EXE = os.environ["TV_REPORT_PEER_EXE"]
QUEUE = "PDF"


def cups_running():
    said = subprocess.run(["lpstat", "-r"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return b"scheduler is running" in said


def test_properties_report_to_pdf():
    for tool in ("cupsd", "lpadmin", "pdftotext"):
        check(shutil.which(tool) or os.path.exists("/usr/sbin/" + tool),
              tool + " is missing: scripts/install-packages.sh installs it")
    cupsd = None
    if not cups_running():
        # Ours for the length of the test only, in the foreground so that it ends with it.
        cupsd = subprocess.Popen(["/usr/sbin/cupsd", "-f"], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        wait_for(cups_running, 20, "the CUPS scheduler")
    try:
        queues = subprocess.run(["lpstat", "-p"], stdout=subprocess.PIPE).stdout.decode()
        if "printer %s " % QUEUE not in queues:
            subprocess.check_call(["lpadmin", "-p", QUEUE, "-v", "cups-pdf:/", "-E", "-P",
                                   "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd"],
                                  stderr=subprocess.DEVNULL)
        subprocess.check_call(["lpadmin", "-d", QUEUE])
        # cups-pdf writes into the PDF folder of the job's user, named after the job's title.
        out_dir = os.path.join(pwd.getpwuid(os.getuid()).pw_dir, "PDF")
        name = "Report%d" % os.getpid()
        folder = os.path.join(BUILD, "e2e", "report_to_pdf")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        tasks = os.path.join(folder, "TASKS.TVD")
        with open(tasks, "wb") as f:
            f.write("\r\n".join([
                "__TVTLST__", name, "1/2/2027 1:00:00 PM", "1", "1", "2", "1", "0", "20", "0", "0",
                "2", "REM: copy the files", 'RUN: "backup.exe"', "0", "1", "0", "0", "", "", ""]).encode("latin-1"))
        with open(os.path.join(folder, "peer.out"), "wb") as out:
            rc = subprocess.call(["wine", PEER_EXE, winpath(tasks), name], stdout=out,
                                 stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=90)
        with open(os.path.join(folder, "peer.out"), "rb") as f:
            said = f.read().decode("latin-1")
        check(rc == 0, "printing failed (%d): %s" % (rc, said))

        def pdf():
            if not os.path.isdir(out_dir):
                return None
            for f in os.listdir(out_dir):
                if name in f and f.endswith(".pdf"):
                    return os.path.join(out_dir, f)
            return None
        path = wait_for(pdf, 60, "the report's PDF in " + out_dir)

        def whole():
            with open(path, "rb") as f:
                return f.read().rstrip().endswith(b"%%EOF")
        wait_for(whole, 60, "the PDF to be written whole")
        text = subprocess.run(["pdftotext", "-layout", path, "-"], stdout=subprocess.PIPE,
                              timeout=60).stdout.decode("latin-1")
        os.remove(path)
        for want in ("TASK PROPERTIES", "Task Name: " + name, "Total lines: 2", "REM: copy the files",
                     'RUN: "backup.exe"', "Prompt for action", "Relative to date and time of launch"):
            check(want in text, "the printed report holds %r:\n%s" % (want, text))
    finally:
        if cupsd:
            cupsd.terminate()
            cupsd.wait(20)


TESTS = {"properties_report_to_pdf": test_properties_report_to_pdf}

if __name__ == "__main__":
    sys.exit(run_tests(TESTS, sys.argv))
