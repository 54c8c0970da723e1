// Monitoring point data entry: the MP number and the MP edit menu.
#pragma once

namespace darock {

struct App;

int mp_no(App& app);
void mp_data(App& app);

}  // namespace darock
