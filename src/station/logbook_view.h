// The logbook: the reading sets and events of the pattern on screen, newest first, scrolled
// like the guide; Enter shows one set whole, V voids the set under the cursor (its reason
// asked, then Y), A adds an event. Voided and superseded sets stay in the list, marked.
#pragma once

#include <string>
#include <vector>

#include "model/station.h"

namespace darock {

struct App;

inline constexpr char kLogbookLegend[] =
    "PRESS: Home End PgUp PgDn \x18 \x19 Enter=Show set V=Void A=Add event P=Proof Esc < >";
// 79 characters: the 80th cell of row 25 would scroll the screen.
static_assert(sizeof(kLogbookLegend) - 1 == 79);
inline constexpr int kLogbookRows = 22;  // rows 3 to 24

inline constexpr const char* kVoidReasonPrompt = "WHY IS THE SET OF %s VOID?";
inline constexpr const char* kVoidQuestion = "VOID THE SET OF %s? <Y>es or <N>o? < >";
inline constexpr const char* kVoidedMsg = "READING SET OF %s VOIDED";
inline constexpr const char* kNotLiveMsg = "!!! THAT SET IS VOIDED OR SUPERSEDED ALREADY !!!";
inline constexpr const char* kNotASetMsg = "!!! ONLY A READING SET CAN BE VOIDED !!!";
inline constexpr const char* kEventKindPrompt =
    "EVENT: <1> Adjustment <2> STA <3> Maintenance <4> Note  < >";
inline constexpr const char* kEventTimePrompt = "EVENT TIME (Enter keeps %s):";
inline constexpr const char* kEventTowerPrompt = "TOWER #:";
inline constexpr const char* kEventQuantityPrompt = "<R>atio or <P>hase? < >";
inline constexpr const char* kEventFromPrompt = "FROM (Enter skips):";
inline constexpr const char* kEventToPrompt = "TO:";
inline constexpr const char* kEventNotePrompt = "NOTE (Enter for none):";
inline constexpr const char* kEventSaveQuestion = "SAVE THIS EVENT? <Y>es or <N>o? < >";
inline constexpr const char* kEventSavedMsg = "EVENT SAVED: %s";

void logbook_view(App& app);

// The set's line in the list (80 characters at most): time, verdict, what is not in
// tolerance (or the highest MP), the note; a voided set "VOIDED" and its reason, a
// superseded one "SUPERSEDED" and the time of its correction.
std::string logbook_row(const ReadingSet& r);

// An event's line in the list: its time, "*" and event_text.
std::string logbook_event_row(const LogEvent& e);

// A line of a set's text and how the screen marks it: an MP over its limit or a tower out of
// tolerance in reverse video, anything at variance blinking in reverse video.
enum class LineMark { kNone, kOut, kVariance };
struct SetLine {
    std::string text;
    LineMark mark = LineMark::kNone;
};

// Words wrapped into lines of at most `width` characters, each continuation line indented by
// `indent` blanks; a word longer than a line is cut across lines, never lost.
std::vector<std::string> wrap_words(const std::string& text, size_t width, size_t indent);

// The set whole: its verdicts per MP and tower, the full description of each MP (with the
// pattern, when given), the solver's explanation wrapped to `width` and, for a set not in
// tolerance, what the rules ask next.
std::vector<SetLine> reading_set_lines(const ReadingSet& r, const Pattern* p = nullptr,
                                       size_t width = 78);
// The same lines as text.
std::string reading_set_text(const ReadingSet& r, const Pattern* p = nullptr);

// What the rules ask of a set at variance or out of tolerance, in lines of at most `width`.
std::vector<std::string> rules_lines(const std::string& verdict, size_t width = 78);

// "IN TOLERANCE", "OUT OF TOLERANCE", "AT VARIANCE".
std::string verdict_words(const std::string& verdict);

}  // namespace darock
