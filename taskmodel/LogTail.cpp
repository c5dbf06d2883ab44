#include "taskmodel/LogTail.h"

#include "classlib/FileIO.h"

bool TLogTail::Open(const AnsiString& path) {
    FFollowing = !path.IsEmpty() && fileio::TPieceReader(path).Error() == 0;
    Restart();
    return FFollowing;
}

bool TLogTail::ReadNewLines(const AnsiString& path, const std::function<void(const AnsiString&)>& sink,
                            size_t most) {
    if (!FFollowing) return false;
    if (!FIndex.Update(path)) {
        FFollowing = false;
        return false;
    }
    // Each line once; what was handed on is not kept.
    const size_t added = FIndex.Count() - FIndex.First();
    FIndex.ForEach(sink, added > most ? FIndex.Count() - most : 0);
    FIndex.Forget();
    return true;
}
