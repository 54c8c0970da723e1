// Writing the licence back without losing another program's change: what this program
// changed is laid over what the file holds now, field by field, against what it loaded. A
// field changed here and in the file to different values is a conflict, which the user
// settles ("THE FILE CHANGED: KEEP YOURS / TAKE THE FILE'S").
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/station.h"
#include "station/station_db.h"

namespace darock {

// How conflicting fields are settled: listed only (the file's value stays), ours, theirs.
enum class MergeSide { kList, kMine, kFile };

// Lays the changes from `base` to `mine` over `file` (the station and the pattern as the file
// holds them now); the names of the fields changed on both sides to different values, each
// settled as `side` says. Towers and MPs are merged one by one while all three have the same
// number of them, as whole lists otherwise.
std::vector<std::string> merge_licence(const Station& base_s, const Pattern& base_p,
                                       const Station& mine_s, const Pattern& mine_p,
                                       Station& file_s, Pattern& file_p, MergeSide side);

// The user's answer to a conflict: 'K' keeps this program's values, 'T' takes the file's,
// 0 abandons the save. Given the names of the fields in conflict.
using ConflictQuestion = std::function<char(const std::vector<std::string>&)>;

// Stores `mine` merged into the file's station and pattern inside one write transaction;
// `ask` settles conflicts (the transaction is not held while it asks: the merge is done again
// on what the file holds then). On success `out_s` and `out_p` are what the file now holds.
// False with the reason in `why` when the file refused or the user abandoned (`why` empty).
bool store_merged(StationDb& db, const Station& base_s, const Pattern& base_p,
                  const Station& mine_s, const Pattern& mine_p, const ConflictQuestion& ask,
                  Station& out_s, Pattern& out_p, std::string& why);

}  // namespace darock
