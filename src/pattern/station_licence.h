// A station file's pattern as the licence the pattern room computes from: each tower's
// height and form, the power, loss, licensed RMS, augmentations and MP limits.
#pragma once

#include "model/licence.h"
#include "model/station.h"

namespace darock {

Licence licence_of(const Pattern& p);

}  // namespace darock
