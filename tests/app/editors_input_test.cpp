// The equipment editors typed into the way the window delivers keys: Qt key events sent to
// the real application's canvas widget, so the desktop's key translation and the shell's
// routing of every key to an open editor are both on the path.
#include "pages_window.h"
#include "ui/autofill_dialog.h"
#include "ui/custom_club_dialog.h"
#include "ui/spec_editor.h"

namespace twk {
namespace {

using testing::PagesWindow;

void type(PagesWindow& w, const QString& text) {
    // Qt's key codes for printable ASCII are the upper-case characters themselves.
    for (const QChar c : text)
        w.key(c.toUpper().unicode(), QString(c));
}

void backspace(PagesWindow& w, int times) {
    for (int i = 0; i < times; ++i)
        w.key(Qt::Key_Backspace);
}

Json stored_club(PagesWindow& w, const std::string& name) {
    for (const Json& club : parse_json(w.history_text()).value("bag", Json::array())) {
        if (club.value("name", "") == name) return club;
    }
    return nullptr;
}

std::optional<ui::Dialog> open_dialog(PagesWindow& w) {
    return w.app->ui_state().dialog;
}

TEST(EditorsInput, TheSpecEditorTakesTabBackSpaceTypedKeysAndReturn) {
    PagesWindow w;
    w.window.show();
    ui::open_club_spec_editor(w.shell(), "7 Iron");
    backspace(w, 7); // "Generic"
    type(w, "Mizuno 6");
    w.key(Qt::Key_Tab, "\t");
    backspace(w, 4); // "Iron"
    type(w, "JPX");
    EXPECT_EQ(w.view(), ui::View::overview) << "the typed 6 is the editor's, not the My Bag shortcut";
    w.key(Qt::Key_Return, "\r");
    EXPECT_FALSE(open_dialog(w));
    const Json club = stored_club(w, "7 Iron");
    EXPECT_EQ(club["brand"], "Mizuno 6");
    EXPECT_EQ(club["model"], "JPX");

    // A click on a box moves the focus; the keypad's Enter saves as well.
    ui::open_club_spec_editor(w.shell(), "PW");
    w.paint();
    w.click(w.shell().hits<ui::SpecEditorHits>().fields[5]);
    backspace(w, 10); // "Wedge Flex"
    type(w, "KBS");
    w.key(Qt::Key_Enter, "\r");
    EXPECT_EQ(stored_club(w, "PW")["shaft"], "KBS");

    // Escape closes the editor without storing; the window stays.
    ui::open_club_spec_editor(w.shell(), "PW");
    type(w, "X");
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(open_dialog(w));
    EXPECT_TRUE(w.window.isVisible());
    EXPECT_EQ(stored_club(w, "PW")["brand"], "Generic");
    w.key(Qt::Key_6, "6");
    EXPECT_EQ(w.view(), ui::View::my_bag) << "with the editor closed the shortcuts are back";
}

TEST(EditorsInput, TheAutofillDialogFetchesOnKeypadEnter) {
    PagesWindow w;
    testing::write_file(w.dir / "tables/club_specs_db.json",
                        R"({"sets": [{"brand": "Mizuno", "model": "JPX 923",
        "clubs": {"7 Iron": {"loft_deg": 30, "lie_deg": 62}, "8 Iron": {"loft_deg": 34, "lie_deg": 62.5}}}]})");
    ui::open_autofill_modal(w.shell());
    backspace(w, 9); // "Paradym X"
    type(w, "JPX 923");
    w.key(Qt::Key_Tab, "\t");
    backspace(w, 8); // "Callaway"
    type(w, "Mizuno");
    w.key(Qt::Key_Enter, "\r");
    EXPECT_FALSE(open_dialog(w));
    EXPECT_EQ(w.app->ui_state().copy_feedback, "\u2713 Updated 2 club(s) (Mizuno JPX 923)");
    EXPECT_EQ(stored_club(w, "7 Iron")["loft_deg"], 30.0);
    EXPECT_EQ(stored_club(w, "8 Iron")["model"], "JPX 923");

    // The drafts are there on the next visit; Escape leaves them.
    ui::open_autofill_modal(w.shell());
    type(w, "x");
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(open_dialog(w));
    EXPECT_EQ(w.shell().state<ui::AutofillState>().model, "JPX 923x");
}

TEST(EditorsInput, TheCustomClubDialogAddsOnReturnAndGoesOnToTheEditor) {
    PagesWindow w;
    ui::open_custom_club_modal(w.shell());
    type(w, "Chipperr");
    backspace(w, 1);
    w.key(Qt::Key_Tab, "\t"); // no use here, and no page switch either
    EXPECT_EQ(w.view(), ui::View::overview);
    w.key(Qt::Key_Return, "\r");
    EXPECT_EQ(open_dialog(w), ui::Dialog::spec_editor);
    EXPECT_EQ(stored_club(w, "Chipper")["category"], "Irons");
    EXPECT_EQ(w.app->ui_state().copy_feedback, "\u2713 Added & Selected 'Chipper'");
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(open_dialog(w));

    ui::open_custom_club_modal(w.shell());
    type(w, "Driving Iron");
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(open_dialog(w));
    EXPECT_TRUE(stored_club(w, "Driving Iron").is_null());
}

} // namespace
} // namespace twk
