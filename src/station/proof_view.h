// The proof view, from the logbook: the pattern's full proof in force and its partial proofs,
// one session at a time with its analysis per radial; a new session added from a CSV file,
// analysed at once and stored only when the rule's checks pass and the user says so.
#pragma once

namespace darock {

struct App;

// The logbook's key for it.
inline constexpr char kProofViewKey = 'P';

inline constexpr char kProofLegend[] =
    "PRESS: \x1b \x1a = Other session   A=Add from CSV   Esc=Quit                      < >";
static_assert(sizeof(kProofLegend) - 1 == 79);
inline constexpr int kProofFirstRow = 6;  // the first radial's row

inline constexpr const char* kProofCsvPrompt = "PARTIAL PROOF CSV FILE:";
inline constexpr const char* kProofMethodPrompt = "METHOD <1> new/old DA field or <2> DA/ND:";
inline constexpr const char* kProofAveragePrompt = "AVERAGE <A>rithmetic or <L>ogarithmic:";
inline constexpr const char* kProofTimePrompt = "MEASURED (YYYY-MM-DDTHH:MM):";
inline constexpr const char* kProofStoreQuestion = "STORE THIS PARTIAL PROOF? <Y>es or <N>o? < >";
inline constexpr const char* kProofRefusedMsg =
    "NOT A PARTIAL PROOF (THE RULE'S REFUSALS ABOVE): NOT STORED. PRESS A KEY < >";
inline constexpr const char* kProofStoredMsg = "PARTIAL PROOF STORED";

void proof_view(App& app);

}  // namespace darock
