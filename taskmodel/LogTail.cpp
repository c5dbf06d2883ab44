/*
 * Probes the log file once on Open, then on each read updates the line index, hands only lines
 * added since to the sink and forgets them.
 */
#include "taskmodel/LogTail.h"

#include "classlib/FileIO.h"

bool TLogTail::Open(const AnsiString& path) {
    const fileio::TPieceReader probe(path, TWaitPolicy::OneTry());
    FFollowing = !path.IsEmpty() && (probe.Error() == 0 || probe.Held());
    Restart();
    return FFollowing;
}

bool TLogTail::ReadNewLines(const AnsiString& path, const std::function<void(const AnsiString&)>& sink,
                            size_t most) {
    if (!FFollowing) return false;
    if (!FIndex.Update(path)) {
        FFollowing = FIndex.Held();
        return false;
    }
    // Each line once; what was handed on is not kept.
    const size_t added = FIndex.Count() - FIndex.First();
    // With more than most new lines the start index Count - most skips the older ones: Count 1200,
    // First 0, most 1000 starts at 200.
    FIndex.ForEach(sink, added > most ? FIndex.Count() - most : 0);
    FIndex.Forget();
    return true;
}
