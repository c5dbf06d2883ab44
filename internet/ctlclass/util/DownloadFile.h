// The file a new download is written into before it replaces its target: a file of its own in
// the target's folder, so that a download that fails halfway leaves the target as it was, and
// the final move stays within one volume. It replaces the target the one way a file the user
// keeps is replaced: written whole, forced to disk, then moved over it in one step.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/FileIO.h"

#include <cstdint>
#include <memory>

class CDownloadFile {
public:
    CDownloadFile() = default;
    ~CDownloadFile() { Discard(); }
    CDownloadFile(const CDownloadFile&) = delete;
    CDownloadFile& operator=(const CDownloadFile&) = delete;

    // Creates the file beside target, under a name that no other file has: prefix (at most
    // three characters), four hexadecimal digits and ".tmp". Files of that pattern beside
    // target that no running download owns (what a download killed midway left) are removed
    // first; one that a download of this or another program still writes is left alone.
    // False, with nothing left behind and why (when given) holding the system's reason, when
    // it fails.
    bool Create(const AnsiString& target, const char* prefix, AnsiString* why = nullptr);
    // The file is open for writing.
    bool IsOpen() const { return m_writer != nullptr; }
    // A file beside the target exists (open, or written and closed).
    bool Exists() const { return !m_name.empty(); }
    const AnsiString& Name() const { return m_name; }
    // False once anything failed. A long download is forced to disk as it goes, beside its
    // writes (which go on behind the socket's reads), rather than all at its end.
    bool Write(const char* data, uint32_t length);
    // Forces what was written to disk and closes the file, which stays beside the target;
    // false (why says why) when anything failed on the way.
    bool Finish(AnsiString* why = nullptr);
    // Finishes the file when it is open and moves it over the target; false (why says why, and
    // the file is gone) when that fails: the target then holds what it held. A target marked
    // read-only is refused, as Windows refuses the move, and keeps its mark.
    bool Replace(AnsiString* why = nullptr);
    // Closes the file when it is open and removes it.
    void Discard();

private:
    // Removes the files of the pattern that no running download owns.
    static void RemoveLeftovers(const AnsiString& folder, const char* prefix);
    void EndLive();

    AnsiString m_target;
    AnsiString m_name;
    // The mark that m_name belongs to a running download: a named object that the system
    // drops with its process, so that the file of a download killed midway is told from one
    // that is still being written (or, written, waits for its move).
    void* m_live = nullptr;
    std::unique_ptr<fileio::TDurableWriter> m_writer;
    uint64_t m_unforced = 0;  // bytes written since the file was last forced to disk
};
