#include "files/screen_dump.h"

#include "console/keys.h"
#include "files/file_io.h"
#include "files/files_menu.h"
#include "model/app.h"

namespace darock {

namespace {
constexpr int kDumpRows = 24;
constexpr int kDumpEntryLen = 24;
}  // namespace

std::string screen_dump_bytes(const Screen& screen) {
    std::string out;
    out.reserve(kDumpRows * (kCols + 2));
    for (int y = 1; y <= kDumpRows; ++y) {
        out += screen.row_text(y);
        out += "\r\n";
    }
    return out;
}

void save_scrn_to_disk(App& app) {
    Console& con = app.con;
    int row = con.wherey();
    con.gotoxy(1, row);
    con.clreol();
    con.puts(kDumpPrompt);
    char entry[kDumpEntryLen + 1];
    if (!get_kybrd(con, entry, kDumpEntryLen) || entry[0] == ' ') return;
    con.gotoxy(1, row);
    con.clreol();

    // The dump of the screen as it was before any question below.
    std::string bytes = screen_dump_bytes(con.screen());
    if (!may_save_to(app, typed_name(entry), SaveContent::kScreenDump, row)) {
        con.gotoxy(1, row);
        con.clreol();
        return;
    }
    con.gotoxy(1, row);
    con.clreol();
    con.gotoxy(kCols, kDumpRows);  // the last cell copied
    WriteResult w = write_file_safely(typed_name(entry), bytes);
    if (w == WriteResult::kOk) return;

    // Held with the message pause: the Files menu redraws this row as soon as we return.
    con.gotoxy(1, row);
    if (w == WriteResult::kCannotOpen) {
        con.rev_printf(strprintf(kCannotSaveToMsg, entry));
    } else {
        con.rev_printf(kFileDeviceErrorMsg);
    }
    con.beep();
    con.message_wait();
}

}  // namespace darock
