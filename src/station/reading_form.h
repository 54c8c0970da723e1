// The new reading set: a form of the pattern's MPs and towers, each value's verdict shown as
// soon as it is typed, stored only when the user confirms it and never dropped without a
// question. Esc at a value goes back to the one before it; Esc at the time leaves the form.
#pragma once

namespace darock {

struct App;

inline constexpr const char* kFormTimePrompt = "TIME (Enter keeps %s):";
inline constexpr const char* kFormMpPrompt = "MP # %d FIELD mV/m (Enter skips):";
inline constexpr const char* kFormRatioPrompt = "TWR # %d MONITOR RATIO (Enter skips):";
inline constexpr const char* kFormPhasePrompt = "TWR # %d MONITOR PHASE DEG (Enter skips):";
inline constexpr const char* kFormCurrentPrompt = "COMMON POINT CURRENT A (Enter skips):";
inline constexpr const char* kFormNotePrompt = "NOTE (Enter for none):";
inline constexpr const char* kFormSaveQuestion = "SAVE THIS READING SET? <Y>es or <N>o? < >";
inline constexpr const char* kFormDiscardQuestion = "DISCARD THIS READING SET? <Y>es or <N>o? < >";
inline constexpr const char* kFormSavedMsg = "READING SET SAVED: %s";
inline constexpr const char* kFormEmptyMsg = "!!! NO READING ENTERED !!!";
inline constexpr const char* kFormBadTimeMsg = "!!! TIME: YYYY-MM-DDTHH:MM OR YYYY-MM-DD HH:MM !!!";
inline constexpr const char* kFormFutureMsg = "!!! MORE THAN A DAY AHEAD OF THE CLOCK (%s) !!!";
// A value beyond three times its MP's limit or its tower's licensed ratio.
inline constexpr const char* kFormReallyQuestion = "REALLY %.2f? <Y>es or <N>o? < >";

// Rows of the form.
inline constexpr int kFormTimeRow = 2, kFormMpHead = 3, kFormMpRow0 = 4, kFormTowerHead = 16,
                     kFormTowerRow0 = 17, kFormExtraRow = 23, kFormVerdictRow = 24;

void reading_form(App& app);

}  // namespace darock
