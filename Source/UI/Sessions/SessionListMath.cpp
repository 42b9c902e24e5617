/*
 * Pure helpers behind the session manager and the file list. They cover list and popup sizes, the
 * shortened storage line, the outcome of adding a session, the deletion summary, header labels,
 * tick-mark bookkeeping and distinct export names. None of them draws.
 */
#include "UI/Sessions/SessionListMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

int SessionListRows(float displayHeight, float titleBarHeight, float s, int sessionCount) {
    // Example at s = 1 with a 1080 display and a 48 title bar: (1080 - 48 - 48 - 360) / 40 = 15.6,
    // so 16 rows; with 5 sessions the result is 5, with 1 session it is 3, and with 20 it stays
    // 16.
    int rows = int(std::ceil((displayHeight - 48 * s - titleBarHeight - 360 * s) / (40 * s)));
    if (rows < 3) rows = 3;
    if (sessionCount <= rows) rows = sessionCount < 3 ? 3 : sessionCount;
    return rows;
}

float SessionPopupHeight(int rows, float s) { return 344 * s + float(rows) * 40 * s + 16 * s; }

std::string FitStorageLine(const std::string& text, float available,
                           const std::function<float(const std::string&)>& width) {
    if (width(text) <= available) return text;
    const float limit = available - width("...");
    size_t start = 0;
    // Whole UTF-8 characters only: a continuation byte is never the first kept.
    auto nextStart = [&](size_t i) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        return i;
    };
    start = nextStart(0);
    // A one-character text is returned whole even when it does not fit.
    if (start >= text.size()) return text;
    const size_t firstDrop = start;
    while (start < text.size() && width(text.substr(start)) >= limit) start = nextStart(start);
    if (start == firstDrop && width(text.substr(start)) < limit) return text;
    return "..." + text.substr(start);
}

AddOutcome ClassifyAdd(int index, size_t countBefore, size_t countAfter) {
    if (index < 0) return AddOutcome::Failed;
    if (countAfter > countBefore) return AddOutcome::Added;
    // An unchanged count means an existing session was found under that name.
    if (countAfter == countBefore) return AddOutcome::Duplicate;
    return AddOutcome::Failed;
}

const char* AddOutcomeAlert(AddOutcome outcome) {
    return outcome == AddOutcome::Duplicate ? "There is already a session with that name"
                                            : "There was a problem creating the session";
}

std::vector<std::string> DeleteSummaryLines(const std::vector<MediaEntry>& media) {
    int counts[kMediaTypeCount] = {0, 0, 0, 0, 0};
    for (const MediaEntry& e : media) {
        const int t = static_cast<int>(e.type);
        // Entries whose type falls outside the table are skipped.
        if (t >= 0 && t < kMediaTypeCount) ++counts[t];
    }
    std::vector<std::string> lines;
    for (int t = 0; t < kMediaTypeCount; ++t) {
        if (counts[t] == 0) continue;
        char line[96];
        // snprintf cuts a line at 95 characters; lines follow the order of the media types.
        std::snprintf(line, sizeof line, "- %d %s", counts[t], MediaTypeLabel(static_cast<MediaType>(t), counts[t] != 1));
        lines.push_back(line);
    }
    return lines;
}

std::string SessionHeaderLabel(const std::string& name, int fileCount) {
    // The ID after "###" is only the name, so the header keeps its open state while the file count
    // changes.
    return name + "   (" + std::to_string(fileCount) + (fileCount == 1 ? " file" : " files") + ")###" + name;
}

void ResizeTicks(TickMarks* ticks, const std::vector<size_t>& listLengths, bool selectMode) {
    ticks->resize(listLengths.size());
    for (size_t i = 0; i < listLengths.size(); ++i) {
        // Outside select mode every mark is discarded and comes back as 0; in select mode existing
        // marks are kept and only new positions get 0.
        if (!selectMode) (*ticks)[i].clear();
        (*ticks)[i].resize(listLengths[i], 0);
    }
}

int CountTicked(const TickMarks& ticks) {
    int n = 0;
    for (const auto& list : ticks)
        for (int32_t mark : list) n += mark == 1;
    return n;
}

bool SessionBoxTicked(const std::vector<int32_t>& marks) {
    bool any = false;
    for (int32_t mark : marks) {
        if (mark == 0) return false;
        // Example: {1, -1, 1} counts as ticked, {1, 0} does not, and {-1, -1} does not because
        // nothing is ticked.
        any = any || mark == 1;
    }
    return any;
}

void SetSessionBox(std::vector<int32_t>* marks, bool ticked) {
    for (int32_t& mark : *marks)
        if (mark != -1) mark = ticked ? 1 : 0;
}

void MakeNamesDistinct(std::vector<std::string>* names) {
    std::vector<std::string> taken;
    for (std::string& name : *names) {
        std::string candidate = name;
        const size_t dot = name.find_last_of('.');
        const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
        // Checks against every name produced so far, so "a.mp4" three times gives "a.mp4", "a
        // (2).mp4" and "a (3).mp4"; a name without a dot gets the number at its end.
        for (int n = 2; std::find(taken.begin(), taken.end(), candidate) != taken.end(); ++n)
            candidate = stem + " (" + std::to_string(n) + ")" + extension;
        taken.push_back(candidate);
        name = candidate;
    }
}

}  // namespace ui
