#pragma once

#include "core/json.h"

#include <QImage>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twk::snapshot {

// What to draw: a history file (or none), a view mode and a window size, and the state a
// reviewer wants to see on top.
struct Options {
    std::optional<std::filesystem::path> history;
    int mode = 9;
    int width = 1920;
    int height = 1080;
    std::optional<bool> left_handed;
    bool drawer_collapsed = false;
    std::string menu; // "", "session" or "filter"
    bool aim_dialog = false;
    std::string aim_distance; // typed into the aim dialog
    std::string aim_lateral;
    std::optional<int> select; // shot index to make current
    double aim_offset = 0.0;
    std::optional<std::filesystem::path> index_history;   // staged beside the session history
    std::optional<std::filesystem::path> combine_history; // likewise
    std::optional<std::filesystem::path> combine_run;     // a run as the range page starts it
    std::string toast;
    std::string banner;
    std::filesystem::path assets; // empty: the program's own artwork
    std::optional<std::filesystem::path> layout; // the overlay layout the divot view reads
    std::string dispersion_view;                 // "", "split", "topdown" or "side"
    bool split_by_ball = false;
    std::string table_sort;       // a column key ("carry"); empty: the session order
    bool table_descending = false;
    int table_scroll = 0;         // rows
    std::string bag_scope;        // "", "session" or "all_time"
    int bag_scroll = 0;           // pixels
    std::string editor;           // "", "spec" (a new club), "spec:CLUB", "autofill" or "custom"
    std::string editor_typed;     // typed into the open editor's focused field
    std::string fitting_view;     // "", "split", "topdown" or "side"
    // Seconds of the demo swing run through the boards' chain up to the moment drawn; 0: no
    // boards at all.
    double pressure_demo = 0.0;
    std::vector<int> pressure_traces; // shots of the active session given a stored demo trace
};

// A rectangle the drawn page registered for clicks, by a name a script can look for: "face"
// and "clear_mark" (the club face and its "clear mark" link), "range_button", "tab_split",
// "tab_topdown", "tab_side" and "split_toggle"; the table's "header_KEY", "excl_N" and "row_N"
// (N the shot's place in the session); My Bag's "scope_session", "scope_all_time", "autofill",
// "add_club", "ball_NAME", "ball_remove_NAME", "add_ball", "card_CLUB", "edit_CLUB", "up_CLUB"
// and "down_CLUB"; the fitting page's "fitting_tab_VIEW", "chip_CLUB" and "new_club"; the swing
// lab's "demo", "hardware" and "tare". Blanks in
// names are written as "_".
struct NamedRect {
    std::string name;
    double x1, y1, x2, y2;
};

// Renders one frame offscreen with the application's own drawing code, and gives the page's
// click targets when asked. Needs a QApplication. Throws when the history cannot be staged.
QImage render(const Options& options, std::vector<NamedRect>* hits = nullptr);

// A made-up but realistic history: `count` shots over a bag of clubs, in one active session
// plus two older ones.
Json demo_history(int count, bool left_handed);

// The small files behind the review pictures, one per name: session histories of the shot
// overview's states ("missing-delivery", "strike-marks", "suspect-smash") and of the Index page
// ("index-bag"), an Index history ("index-series"), a combine history ("combine-history"), a
// combine run ("combine-run"), sessions for the report ("report-bag", "report-no-clean") and
// for the other pages (a full bag hit with two balls, "full-bag-balls", a golf
// simulator's feed, "simulator", an overlay layout with a divot calibration, "divot-layout",
// and fittings of two, three and six 7-iron heads, "fitting-two-clubs", ...); the
// review_histories command writes them to
// tools/snapshot/histories. Throws for an unknown name.
const std::vector<std::string>& review_history_names(); // the overview
const std::vector<std::string>& index_review_names();   // the Index page
const std::vector<std::string>& report_review_names();  // the session report
const std::vector<std::string>& page_review_names();    // the range, dispersion and other pages
Json review_history(std::string_view name);

} // namespace twk::snapshot
