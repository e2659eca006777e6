// The three equipment editors as the golfer meets them: drawn over the window, typed into with
// the keys the window delivers and clicked where the last frame put their controls.
#include "core/text.h"
#include "shell_fixture.h"
#include "text_boxes.h"
#include "ui/autofill_dialog.h"
#include "ui/custom_club_dialog.h"
#include "ui/spec_editor.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::ShellFixture;
using ui::AutofillPreset;
using ui::Dialog;
using ui::Menu;
using ui::SpecField;

struct EditorsFixture : ShellFixture {
    EditorsFixture() {
        // The bag is set before the save so that the file written next holds this bag, not
        // whatever the shell loaded.
        equipment.bag = default_bag();
        history.save_session_to_file();
        // Only two clubs are listed. Any other selected club finds nothing here and keeps its
        // stored values.
        testing::write_file(dir / "club_specs_db.json", R"({"sets": [
            {"brand": "Callaway", "model": "Paradym X", "clubs": {
                "7 Iron": {"loft_deg": 29, "lie_deg": 62.5}, "PW": {"loft_deg": 43, "lie_deg": 64}}}]})");
    }
    ui::SpecEditorState& editor() { return shell.state<ui::SpecEditorState>(); }
    ui::AutofillState& autofill() { return shell.state<ui::AutofillState>(); }
    std::string& custom_text() { return shell.state<ui::CustomClubState>().input_text; }

    // Sends text one UTF-8 code point per key event, with an empty key name, the way the window
    // delivers typed characters.
    void type(std::string_view text) {
        for (size_t i = 0; i < text.size();) {
            size_t next = i + 1;
            // A byte whose top two bits are 10 is a continuation byte, so it joins the lead byte
            // before it. For example, "°" is the bytes C2 B0; B0 & C0 is 80, so both go out as one
            // key and the editor counts one character.
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                ++next;
            key("", std::string(text.substr(i, next - i)));
            i = next;
        }
    }
    // Clicks the centre of a control the last frame recorded. The ASSERT only returns from this
    // helper, so a missing rect fails the test but the caller's next lines still run.
    void click_at(const std::optional<ui::Rect>& rect) {
        ASSERT_TRUE(rect.has_value());
        shell.handle_mouse_press((rect->x1 + rect->x2) / 2, (rect->y1 + rect->y2) / 2);
    }
    // The bag club as the history file has it; null when the file has no such club.
    Json stored_club(const std::string& name) {
        // Reads the file each time, so the result shows what was last written to disk rather than
        // the in-memory bag.
        const Json saved = parse_json(testing::read_file(dir / "history.json"));
        for (const Json& club : saved.value("bag", Json::array())) {
            if (club.value("name", "") == name) return club;
        }
        // A null Json, so callers can index it or test is_null() when the club is gone.
        return nullptr;
    }
};

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// ---------------------------------------------------------------------------------------------
// Specification editor

TEST(BagEditorsSpec, KeysTypeIntoTheFocusedFieldWithinItsLimitAndTabCycles) {
    EditorsFixture f;
    // Opening on an existing club fills the drafts with its stored values as text. Focus starts on
    // the brand box.
    ui::open_club_spec_editor(f.shell, "7 Iron");
    ASSERT_EQ(f.ui.dialog, Dialog::spec_editor);
    EXPECT_EQ(f.editor().focus, SpecField::brand);
    EXPECT_EQ(f.editor().loft, "31.0");
    EXPECT_EQ(f.editor().lie, "62.5");
    const auto opened = f.draw();
    // The focused box draws its text followed by " |" as the cursor mark, in bold.
    const auto* brand = opened.find_text("Generic |");
    ASSERT_NE(brand, nullptr) << "the focused box shows its text with the cursor mark";
    EXPECT_TRUE(brand->font.bold);

    // Tab runs through the six fields and back to the name.
    for (SpecField expected : {SpecField::model, SpecField::loft, SpecField::lie, SpecField::shaft,
                               SpecField::name, SpecField::brand, SpecField::model, SpecField::loft}) {
        // The list wraps past brand once more, so the focus ends on loft for the BackSpace steps
        // that follow.
        f.key("Tab", "\t");
        EXPECT_EQ(f.editor().focus, expected);
    }
    // An emptied loft box takes a 7 and shows it before the cursor mark; loft holds 8 characters.
    for (int i = 0; i < 4; ++i)
        f.key("BackSpace");
    // Four BackSpaces remove the four characters of "31.0".
    EXPECT_EQ(f.editor().loft, "");
    // BackSpace on an empty box changes nothing.
    f.key("BackSpace");
    f.type("7");
    EXPECT_NE(f.draw().find_text("7 |"), nullptr);
    // "7" plus ten digits would be eleven characters, so only "1234567" fits the eight-character
    // loft box and the rest is dropped.
    f.type("1234567890");
    EXPECT_EQ(f.editor().loft, "71234567");

    // Every key is the editor's while it is open: "6" and "b" are typed, not page shortcuts;
    // keys that type nothing change nothing, and Escape does not close the window.
    f.key("Tab", "\t");
    f.key("BackSpace");
    f.key("BackSpace");
    f.key("BackSpace");
    f.key("BackSpace");
    // The lie box takes a letter as readily as a digit; the drafts are plain text until saved.
    f.type("6b");
    for (const char* name : {"F2", "F11", "Up"})
        f.key(name);
    // Control characters arrive as typed text but insert nothing.
    f.key("", "\x01");
    f.key("", "\x7f");
    EXPECT_EQ(f.editor().lie, "6b");
    EXPECT_EQ(f.ui.view_mode, ui::View::overview);
    // F2 would otherwise be a page shortcut; with the editor open it must not change the current
    // club.
    EXPECT_EQ(f.equipment.current_club, "7 Iron") << "F2 did not switch clubs";
    EXPECT_FALSE(f.ui.fullscreen);

    // Name and the text fields take 25 characters; "°" is one of them and BackSpace removes it whole.
    f.key("Tab", "\t");
    f.key("Tab", "\t");
    ASSERT_EQ(f.editor().focus, SpecField::name);
    f.type("\u00b0");
    EXPECT_EQ(f.editor().name, "7 Iron\u00b0");
    f.key("BackSpace");
    EXPECT_EQ(f.editor().name, "7 Iron");
    // "7 Iron" is six characters, so 19 of the 30 degree signs fit the limit of 25. The limit
    // counts code points, not bytes.
    f.type(repeated("\u00b0", 30));
    EXPECT_EQ(f.editor().name, "7 Iron" + repeated("\u00b0", 19));

    // Escape here only closes the dialog. The fixture's action list stays empty, so no window
    // action was raised.
    f.key("Escape");
    EXPECT_FALSE(f.ui.dialog);
    EXPECT_TRUE(f.actions.empty()) << "Escape closed the editor, not the window";
    // The draft "6b" never reached the file.
    EXPECT_EQ(f.stored_club("7 Iron")["lie_deg"], 62.5) << "Escape stores nothing";
}

TEST(BagEditorsSpec, ReturnAndKeypadEnterStoreTheDrafts) {
    // A fresh fixture for each key, so the second run does not read the first run's save.
    for (const char* enter : {"Return", "KP_Enter"}) {
        EditorsFixture f;
        ui::open_club_spec_editor(f.shell, "7 Iron");
        // Seven BackSpaces clear "Generic" from the brand box.
        for (int i = 0; i < 7; ++i)
            f.key("BackSpace");
        f.type("Mizuno");
        f.key("Tab", "\t");
        // Typing appends to the model draft already there, so the stored model is the old text
        // followed by " Pro".
        f.type(" Pro");
        f.key(enter);
        EXPECT_FALSE(f.ui.dialog) << enter;
        const Json& club = f.stored_club("7 Iron");
        EXPECT_EQ(club["brand"], "Mizuno") << enter;
        EXPECT_EQ(club["model"], "Iron Pro") << enter;
        // The same key that stores the drafts also closes the editor and sets the feedback line.
        EXPECT_EQ(f.ui.copy_feedback, "\u2713 Saved 7 Iron Specs") << enter;
    }
}

TEST(BagEditorsSpec, ClicksPickTheCategoryFocusABoxAndActOnTheButtons) {
    EditorsFixture f;
    ui::open_club_spec_editor(f.shell, "7 Iron");
    // Click targets are recorded by drawing, so a frame is needed before any click_at.
    f.draw();
    // The reference is read again after each draw, so it always sees the rects of the latest
    // frame.
    const auto& hits = f.shell.hits<ui::SpecEditorHits>();
    // Category pill 3 is Wedges. The pick is kept only as a draft until Save.
    f.click_at(hits.categories[3]);
    EXPECT_EQ(f.editor().category, "Wedges");
    f.draw();
    // Box index 4 is the lie box. Indexes here follow the drawn boxes, not the Tab order.
    f.click_at(hits.fields[4]);
    EXPECT_EQ(f.editor().focus, SpecField::lie);
    // A click inside the box on nothing keeps the editor; Edit Notes asks for the notes.
    f.shell.handle_mouse_press(hits.modal->x1 + 5, hits.modal->y1 + 5);
    EXPECT_EQ(f.ui.dialog, Dialog::spec_editor);
    f.draw();
    f.click_at(hits.notes);
    ASSERT_FALSE(f.host.scripted.asked.empty());
    // The host prompt string puts the title before the "|"; here there is no prefilled text after
    // it.
    EXPECT_EQ(f.host.scripted.asked.back(), "Club Notes|");
    // Answers the scripted prompt, so the notes draft becomes this two-line text.
    f.host.scripted.pending_text_save("two degrees\nupright");
    f.draw();
    f.click_at(hits.save);
    EXPECT_FALSE(f.ui.dialog);
    // Save stores both the category picked earlier and the notes from the prompt.
    EXPECT_EQ(f.stored_club("7 Iron")["category"], "Wedges");
    EXPECT_EQ(f.stored_club("7 Iron")["notes"], "two degrees\nupright");

    // A click outside the box closes it and forgets what was typed.
    ui::open_club_spec_editor(f.shell, "PW");
    // Focus starts on the brand box, so "X" is appended to PW's brand draft.
    f.type("X");
    // A point near the window's corner lies outside the modal.
    f.click(5, 5);
    EXPECT_FALSE(f.ui.dialog);
    EXPECT_EQ(f.stored_club("PW")["brand"], "Generic");

    // Cancel stores nothing; Remove takes the club out of the bag.
    ui::open_club_spec_editor(f.shell, "PW");
    f.type("X");
    f.draw();
    f.click_at(hits.cancel);
    EXPECT_FALSE(f.ui.dialog);
    EXPECT_EQ(f.stored_club("PW")["brand"], "Generic");
    // Remove needs the club's own editor, opened fresh, and a frame so its button has a rect.
    ui::open_club_spec_editor(f.shell, "PW");
    f.draw();
    f.click_at(hits.remove);
    EXPECT_FALSE(f.ui.dialog);
    // Removal reaches both the in-memory bag and the history file.
    EXPECT_EQ(f.equipment.get_bag_club("PW"), nullptr);
    EXPECT_TRUE(f.stored_club("PW").is_null());
}

TEST(BagEditorsSpec, ANewClubHasNoRemoveButtonAndJoinsTheBagOnSave) {
    EditorsFixture f;
    // With no club name the editor opens as an add dialog with empty drafts and focus on the name.
    ui::open_club_spec_editor(f.shell);
    const auto canvas = f.draw();
    EXPECT_NE(canvas.find_text("ADD NEW CLUB TO BAG"), nullptr);
    EXPECT_EQ(canvas.find_text("\U0001F5D1\uFE0F Remove"), nullptr);
    // No rect is recorded either, so a click where the button would be cannot reach it.
    EXPECT_FALSE(f.shell.hits<ui::SpecEditorHits>().remove);
    EXPECT_NE(canvas.find_text(" |"), nullptr) << "the empty, focused name box shows the cursor mark";
    size_t hints = 0;
    // Counts the grey hint text across all drawn texts. The focused box shows the cursor mark
    // instead.
    for (const auto* text : canvas.texts())
        hints += text->text == "Click to enter..." && text->fill == "#485065";
    EXPECT_EQ(hints, 5u) << "the five empty boxes without focus";

    // Typing goes into the name box. The Tabs then reach brand, model and loft.
    f.type("Chipper");
    f.key("Tab", "\t");
    f.type("Acme");
    f.key("Tab", "\t");
    f.key("Tab", "\t");
    f.type("37");
    // Return adds the club, since no club was being edited.
    f.key("Return");
    const Json& club = f.stored_club("Chipper");
    ASSERT_TRUE(club.is_object());
    // The untouched category draft defaults to Irons.
    EXPECT_EQ(club["category"], "Irons");
    EXPECT_EQ(club["brand"], "Acme");
    // The loft draft "37" is stored as a number.
    EXPECT_EQ(club["loft_deg"], 37.0);
    // A newly added club becomes the current club.
    EXPECT_EQ(f.equipment.current_club, "Chipper");
}

TEST(BagEditorsSpec, TheNotesPreviewIsOneLineCutBeforeTheButton) {
    EditorsFixture f;
    ui::open_club_spec_editor(f.shell, "7 Iron");
    // Empty notes preview as "(none)".
    EXPECT_NE(f.draw(1100, 720).find_text("(none)"), nullptr);
    // Leading blanks and both kinds of line break are collapsed to single spaces and trimmed.
    f.editor().notes = "  bent\n1\u00b0 flat\r\n";
    EXPECT_NE(f.draw(1100, 720).find_text("bent 1\u00b0 flat"), nullptr);
    // About a thousand characters, far more than one line beside the button can show.
    f.editor().notes = repeated("lie checked on the board ", 40);
    auto canvas = f.draw(1100, 720);
    const auto& button = *f.shell.hits<ui::SpecEditorHits>().notes;
    const ui::RecordingCanvas::Call* preview = nullptr;
    for (const auto* text : canvas.texts()) {
        if (text->text.starts_with("lie checked")) preview = text;
    }
    ASSERT_NE(preview, nullptr);
    // The cut preview ends with an ellipsis.
    EXPECT_TRUE(preview->text.ends_with("\u2026"));
    // The measured right end of the preview lies left of the notes button.
    EXPECT_LT(preview->x1 + canvas.text_width(preview->text, preview->font), button.x1);
}

// ---------------------------------------------------------------------------------------------
// Auto-fill dialog

TEST(BagEditorsAutofill, StartsWithACallawaySetAndKeepsItsDraftsBetweenVisits) {
    EditorsFixture f;
    // A default-constructed state gives the drafts every first visit starts with.
    const ui::AutofillState fresh;
    EXPECT_EQ(fresh.brand, "Callaway");
    EXPECT_EQ(fresh.model, "Paradym X");
    EXPECT_EQ(fresh.focus, ui::AutofillField::model);
    EXPECT_EQ(fresh.selected,
              (std::set<std::string>{"4 Iron", "5 Iron", "6 Iron", "7 Iron", "8 Iron", "9 Iron", "PW"}));

    ui::open_club_spec_editor(f.shell, "7 Iron");
    // Opening the auto-fill dialog replaces the spec editor and closes the open Tools menu.
    f.ui.menu = Menu::tools;
    ui::open_autofill_modal(f.shell);
    EXPECT_EQ(f.ui.dialog, Dialog::autofill);
    EXPECT_FALSE(f.ui.menu);
    EXPECT_NE(f.draw().find_text("Paradym X |"), nullptr);

    // Tab from model goes to brand.
    f.key("Tab", "\t");
    EXPECT_EQ(f.autofill().focus, ui::AutofillField::brand);
    // Eight BackSpaces clear "Callaway".
    for (int i = 0; i < 8; ++i)
        f.key("BackSpace");
    f.type("Ping");
    f.type(repeated("W", 40));
    // "Ping" plus 26 of the 40 W's reaches the limit of 30.
    EXPECT_EQ(f.autofill().brand.size(), 30u) << "the boxes hold 30 characters";
    f.key("Escape");
    EXPECT_FALSE(f.ui.dialog);
    // Escape does not reset the auto-fill state, so reopening shows the same brand draft.
    ui::open_autofill_modal(f.shell);
    EXPECT_EQ(f.autofill().brand, "Ping" + repeated("W", 26));
    EXPECT_EQ(f.autofill().focus, ui::AutofillField::model) << "every visit starts on the model";
}

TEST(BagEditorsAutofill, PresetsAndChipsChooseTheClubsTheFetchButtonCounts) {
    EditorsFixture f;
    ui::open_autofill_modal(f.shell);
    // Presets and chips are indexed by the enum value and the chip order. The reference sees each
    // new frame's rects.
    const auto& hits = f.shell.hits<ui::AutofillHits>();
    const std::vector<std::pair<AutofillPreset, std::set<std::string>>> presets = {
        {AutofillPreset::all,
         {"4 Iron", "5 Iron", "6 Iron", "7 Iron", "8 Iron", "9 Iron", "PW", "AW", "GW", "SW"}},
        {AutofillPreset::five_to_pw, {"5 Iron", "6 Iron", "7 Iron", "8 Iron", "9 Iron", "PW"}},
        {AutofillPreset::clear, {}},
        {AutofillPreset::four_to_pw, {"4 Iron", "5 Iron", "6 Iron", "7 Iron", "8 Iron", "9 Iron", "PW"}},
    };
    // The order matters: each preset replaces the whole selection, and the last one, 4 Iron to PW,
    // is what the chip clicks start from.
    for (const auto& [preset, clubs] : presets) {
        f.draw();
        f.click_at(hits.presets[static_cast<size_t>(preset)]);
        EXPECT_EQ(f.autofill().selected, clubs) << static_cast<int>(preset);
    }
    // A chip flips its club and reads "✓" while selected.
    f.draw();
    // Chip 7 is AW, which is added; chip 0 is 4 Iron, which is removed. Seven clubs stay selected,
    // and the button counts them.
    f.click_at(hits.clubs[7]);
    f.draw();
    f.click_at(hits.clubs[0]);
    EXPECT_EQ(f.autofill().selected.count("AW"), 1u);
    EXPECT_EQ(f.autofill().selected.count("4 Iron"), 0u);
    auto canvas = f.draw();
    EXPECT_NE(canvas.find_text("\u2713 AW"), nullptr);
    // An unselected chip shows its short label with no check mark.
    EXPECT_NE(canvas.find_text("4I"), nullptr);
    const auto* active = canvas.find_text("\u26A1 Fetch Specs (7)");
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->fill, "#08090C");
    // An active button draws its label on a rectangle in the ACCENT_TEXT role colour.
    EXPECT_EQ(canvas.top_rectangle_at(active->x1, active->y1)->fill,
              ui::theme::color(ui::theme::Role::ACCENT_TEXT));

    // Nothing selected: the button reads without a count, is drawn inactive and still answers.
    f.click_at(hits.presets[static_cast<size_t>(AutofillPreset::clear)]);
    canvas = f.draw();
    const auto* inactive = canvas.find_text("\u26A1 Fetch Specs");
    ASSERT_NE(inactive, nullptr);
    EXPECT_NE(inactive->fill, "#08090C");
    // The inactive button still takes the click and explains what is missing instead of fetching.
    f.click_at(hits.fetch);
    EXPECT_EQ(f.ui.copy_feedback, "Select brand, model, and at least one club");
    EXPECT_EQ(f.ui.dialog, Dialog::autofill);

    // A click outside the box closes it; the selection stays for the next visit.
    f.click(5, 5);
    EXPECT_FALSE(f.ui.dialog);
    // Closing does not reset the selection; the state object outlives the dialog.
    EXPECT_TRUE(f.autofill().selected.empty());
}

TEST(BagEditorsAutofill, EnterFetchesTheSetAndCloses) {
    for (const char* enter : {"Return", "KP_Enter"}) {
        EditorsFixture f;
        ui::open_autofill_modal(f.shell);
        // Enter fetches with the default drafts: Callaway Paradym X for 4 Iron to PW. Only 7 Iron
        // and PW are in the database, hence "2 club(s)".
        f.key(enter);
        EXPECT_FALSE(f.ui.dialog) << enter;
        EXPECT_EQ(f.ui.copy_feedback, "\u2713 Updated 2 club(s) (Callaway Paradym X)") << enter;
        // The loft comes from the database, not the default bag.
        EXPECT_EQ(f.stored_club("7 Iron")["loft_deg"], 29.0) << enter;
        EXPECT_EQ(f.stored_club("PW")["brand"], "Callaway") << enter;
        // A selected club the database lacks keeps its stored brand.
        EXPECT_EQ(f.stored_club("6 Iron")["brand"], "Generic") << enter;
    }
}

// ---------------------------------------------------------------------------------------------
// Custom-club dialog

TEST(BagEditorsCustomClub, TypesUpTo25CharactersAndEnterAddsTheTrimmedName) {
    EditorsFixture f;
    f.ui.menu = Menu::club;
    ui::open_custom_club_modal(f.shell);
    // Opening the dialog closes the Club menu.
    EXPECT_FALSE(f.ui.menu);
    auto canvas = f.draw();
    // An empty box shows hint text in the TEXT_3 colour, followed by the cursor mark.
    const auto* hint = canvas.find_text("Type club name here... |");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->fill, ui::theme::color(ui::theme::Role::TEXT_3));

    // Enter with nothing but blanks typed keeps the dialog open.
    f.type("  ");
    // The name is trimmed before use, so two blanks count as empty and nothing is added.
    f.key("Return");
    EXPECT_EQ(f.ui.dialog, Dialog::custom_club);

    f.type(repeated("W", 30));
    // The two blanks count toward the 25, leaving room for 23 W's.
    EXPECT_EQ(f.custom_text(), "  " + repeated("W", 23));
    // 23 BackSpaces remove the W's and leave the two blanks.
    for (int i = 0; i < 23; ++i)
        f.key("BackSpace");
    // "7 Woodd", one BackSpace, then a blank gives "  7 Wood ". The box draws it untrimmed with "
    // |" after it.
    f.type("7 Woodd");
    f.key("BackSpace");
    f.type(" ");
    const auto frame = f.draw();
    const auto* typed = frame.find_text("  7 Wood  |");
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(typed->font.bold);
    EXPECT_EQ(typed->font.size, 14);
    // Enter adds the trimmed name "7 Wood".
    f.key("KP_Enter");
    EXPECT_NE(f.equipment.get_bag_club("7 Wood"), nullptr);
    EXPECT_EQ(f.stored_club("7 Wood")["category"], "Woods & Drivers");
    EXPECT_EQ(f.equipment.current_club, "7 Wood");
    // Because the club was new to the bag, the spec editor opens on it straight away.
    EXPECT_EQ(f.ui.dialog, Dialog::spec_editor) << "a club new to the bag goes on to its specs";
    EXPECT_EQ(f.editor().original_name, "7 Wood");
}

TEST(BagEditorsCustomClub, ButtonsAndEscapeClose) {
    EditorsFixture f;
    // The hits reference is taken before any frame; the clicks below read the rects from the
    // latest draw.
    const auto& hits = f.shell.hits<ui::CustomClubHits>();
    ui::open_custom_club_modal(f.shell);
    f.type("Driver");
    f.draw();
    f.click_at(hits.input);
    EXPECT_EQ(f.ui.dialog, Dialog::custom_club) << "a click in the box changes nothing";
    // "Driver" is already in the bag, so Add only selects it and closes, with no spec editor.
    f.click_at(hits.add);
    EXPECT_FALSE(f.ui.dialog) << "a club already in the bag is only selected";
    EXPECT_EQ(f.equipment.current_club, "Driver");

    ui::open_custom_club_modal(f.shell);
    // The typed text is cleared on each opening, unlike the auto-fill drafts.
    EXPECT_EQ(f.custom_text(), "") << "each visit starts empty";
    f.type("Chipper");
    f.draw();
    f.click_at(hits.cancel);
    EXPECT_FALSE(f.ui.dialog);
    ui::open_custom_club_modal(f.shell);
    f.type("Chipper");
    f.key("Escape");
    EXPECT_FALSE(f.ui.dialog);
    EXPECT_EQ(f.equipment.get_bag_club("Chipper"), nullptr);
    // Neither Cancel nor Escape raised a window action.
    EXPECT_TRUE(f.actions.empty());
}

// ---------------------------------------------------------------------------------------------
// Storage failures

TEST(BagEditors, AReadOnlyDataFolderDuringAnEditShowsTheBannerAndLosesNothing) {
    EditorsFixture f;
    // The file as it stood before the failed save.
    const std::string before = testing::read_file(f.dir / "history.json");
    ui::open_club_spec_editor(f.shell, "6 Iron");
    // Focus starts on brand, so the draft becomes "Generic Tour".
    f.type(" Tour");
    // console_of captures what the failed write prints. The read-only guard lasts only inside the
    // lambda, so the folder is writable again afterwards.
    testing::console_of([&] {
        testing::ReadOnlyFolder read_only(f.dir.path());
        f.key("Return");
    });
    // The failed save left the file byte for byte as it was.
    EXPECT_EQ(testing::read_file(f.dir / "history.json"), before);
    ASSERT_TRUE(f.ui.persistence_error);
    // The feedback line carries the not-saved notice instead of the usual saved message.
    EXPECT_EQ(f.ui.copy_feedback, DATA_NOT_SAVED_NOTICE) << "no '\u2713 Saved' beside the banner";
    EXPECT_NE(f.draw().find_text(*f.ui.persistence_error), nullptr);
    // The edit is kept in memory even though it was not written.
    EXPECT_EQ((*f.equipment.get_bag_club("6 Iron"))["brand"], "Generic Tour");

    // The next good save writes what the failed one could not, and the banner goes.
    ui::open_autofill_modal(f.shell);
    // The auto-fill save writes the whole bag, so the earlier 6 Iron edit reaches the file along
    // with the fetched values.
    f.key("Return");
    EXPECT_FALSE(f.ui.persistence_error);
    EXPECT_EQ(f.stored_club("6 Iron")["brand"], "Generic Tour");
    EXPECT_EQ(f.stored_club("7 Iron")["brand"], "Callaway");
}

// ---------------------------------------------------------------------------------------------
// Layout

// Only what the dialog drew: everything from its shadow on.
testing::Recording dialog_part(const testing::Recording& frame, const ui::Rect& box) {
    // Order of the shadow cover; 0 means no shadow was found.
    size_t first = 0;
    for (const auto& cover : frame.covers) {
        // The shadow is the cover shifted 6 px right and down from the box. The loop does not
        // stop, so the last match drawn is used.
        if (cover.x1 == box.x1 + 6 && cover.y1 == box.y1 + 6 && cover.x2 == box.x2 + 6) first = cover.order;
    }
    EXPECT_GT(first, 0u) << "no shadow under the box";
    testing::Recording part;
    // Only items drawn after the shadow are kept, with a strict comparison, so the shadow itself
    // and the page beneath it are left out.
    for (const auto& box_ : frame.boxes)
        if (box_.order > first) part.boxes.push_back(box_);
    for (const auto& line : frame.lines)
        if (line.order > first) part.lines.push_back(line);
    for (const auto& cover : frame.covers)
        if (cover.order > first) part.covers.push_back(cover);
    return part;
}

// A named way to bring one editor into a state that the layout test then draws.
struct EditorState {
    std::string name;
    std::function<void(EditorsFixture&)> open;
};

std::vector<EditorState> editor_states() {
    // 25 W's: the name and text-field limit, and about the widest text those characters make.
    const std::string wide = repeated("W", 25);
    return {
        {"club editor, new club", [](EditorsFixture& f) { ui::open_club_spec_editor(f.shell); }},
        {"club editor on 7 Iron", [](EditorsFixture& f) { ui::open_club_spec_editor(f.shell, "7 Iron"); }},
        {"club editor at the limits",
         [wide](EditorsFixture& f) {
             // A club from a hand-edited file may have a name far past what the editor lets
             // one type: the title fits it.
             const std::string stored_name = trim(repeated("Tour Edition Forged Blade ", 8));
             ClubSpecUpdate update;
             update.notes = repeated("Bent two degrees upright after a fitting; ", 20);
             f.equipment_manager.add_club_to_bag(stored_name, update);
             ui::open_club_spec_editor(f.shell, stored_name);
             auto& editor = f.editor();
             // The drafts are set directly, filling every text box to its limit with wide
             // characters.
             editor.name = editor.brand = editor.model = editor.shaft = wide;
             // Eight characters is the loft and lie limit.
             editor.loft = editor.lie = "88888888";
         }},
        {"club editor typing a wide loft",
         [wide](EditorsFixture& f) {
             ui::open_club_spec_editor(f.shell, "7 Iron");
             f.editor().brand = f.editor().model = wide;
             // Focus on loft, so the wide draft is drawn with the cursor mark.
             f.editor().loft = "WWWWWWWW";
             f.editor().focus = SpecField::loft;
         }},
        {"autofill as it starts", [](EditorsFixture& f) { ui::open_autofill_modal(f.shell); }},
        {"autofill empty",
         [](EditorsFixture& f) {
             // An aggregate in brand, model, selection order: everything empty.
             f.autofill() = ui::AutofillState{"", "", {}};
             ui::open_autofill_modal(f.shell);
         }},
        {"autofill at the limits",
         [](EditorsFixture& f) {
             // 30 W's is the auto-fill box limit. The all preset then selects every chip.
             f.autofill() = ui::AutofillState{repeated("W", 30), repeated("W", 30), {}};
             ui::apply_autofill_preset(f.autofill(), AutofillPreset::all);
             ui::open_autofill_modal(f.shell);
         }},
        {"custom club empty", [](EditorsFixture& f) { ui::open_custom_club_modal(f.shell); }},
        {"custom club typed",
         [](EditorsFixture& f) {
             ui::open_custom_club_modal(f.shell);
             f.custom_text() = "64\u00b0 Wedge";
         }},
        {"custom club at the limit",
         [wide](EditorsFixture& f) {
             ui::open_custom_club_modal(f.shell);
             f.custom_text() = wide;
         }},
    };
}

std::optional<ui::Rect> dialog_box(ui::Shell& shell) {
    // Dereferences the dialog, so a dialog must be open. The aim dialog has no rect here and falls
    // through to nullopt.
    switch (*shell.ui().dialog) {
    case Dialog::spec_editor:
        return shell.hits<ui::SpecEditorHits>().modal;
    case Dialog::autofill:
        return shell.hits<ui::AutofillHits>().modal;
    case Dialog::custom_club:
        return shell.hits<ui::CustomClubHits>().modal;
    case Dialog::aim:
        break;
    }
    return std::nullopt;
}

// The typed-text boxes of the open dialog.
std::vector<ui::Rect> input_boxes(ui::Shell& shell) {
    std::vector<ui::Rect> boxes;
    const auto add = [&](const std::optional<ui::Rect>& rect) {
        if (rect) boxes.push_back(*rect);
    };
    // Spec editor boxes are added only while that editor is open. The auto-fill and custom boxes
    // are added whenever their rects are present.
    if (shell.ui().dialog == Dialog::spec_editor)
        for (const auto& field : shell.hits<ui::SpecEditorHits>().fields)
            add(field);
    add(shell.hits<ui::AutofillHits>().brand);
    add(shell.hits<ui::AutofillHits>().model);
    add(shell.hits<ui::CustomClubHits>().input);
    return boxes;
}

TEST(BagEditorsLayout, EveryEditorStateIsCleanAtTheUsualWindowSizes) {
    for (const EditorState& state : editor_states()) {
        for (const bool left_handed : {false, true}) {
            EditorsFixture f;
            // Handedness is set before the editor opens and draws.
            f.equipment.is_left_handed = left_handed;
            state.open(f);
            ASSERT_TRUE(f.ui.dialog) << state.name;
            f.ui.copy_feedback.reset(); // the notice of a club added on the way is not the dialog's
            for (const testing::WindowSize& size : testing::usual_window_sizes()) {
                // Each size sets its own sidebar state before the frame is recorded.
                f.ui.sidebar_collapsed = size.collapsed;
                testing::Recording frame;
                // The drawing's console output is captured, so a drawing error fails the test with
                // its message.
                const std::string console = testing::console_of([&] {
                    frame =
                        testing::record_frame(size.w, size.h, [&](ui::Canvas& c) { f.shell.draw_screen(c); });
                });
                const std::string where = state.name + " at " + size.name() + (left_handed ? " LH" : "");
                EXPECT_EQ(console.find(ui::DRAWING_ERROR), std::string::npos) << where << ": " << console;
                const std::optional<ui::Rect> box = dialog_box(f.shell);
                ASSERT_TRUE(box) << where;
                const testing::Recording part = dialog_part(frame, *box);
                // Checks only the dialog's items within the whole window. At least six items must
                // have been checked, so an empty part cannot pass.
                EXPECT_GE(testing::expect_clean_layout(part, 0, 0, size.w, size.h, where), 6u) << where;
                // Every text stays inside the dialog, with a 2 px margin at the sides.
                for (const auto& text : part.boxes) {
                    EXPECT_TRUE(text.x1 >= box->x1 + 2 && text.x2 <= box->x2 - 2 && text.y1 >= box->y1 &&
                                text.y2 <= box->y2)
                        << "'" << text.text << "' leaves the dialog at " << where;
                }
                // Typed texts, however wide, stay inside their boxes with the cursor mark.
                for (const ui::Rect& input : input_boxes(f.shell)) {
                    // A text belongs to an input when its vertical middle lies within the box and
                    // it starts inside it. It must then end at least 4 px before the box's right
                    // edge.
                    for (const auto& text : part.boxes) {
                        const double middle = (text.y1 + text.y2) / 2;
                        if (middle < input.y1 || middle > input.y2 || text.x1 < input.x1 ||
                            text.x1 > input.x2)
                            continue;
                        EXPECT_LE(text.x2, input.x2 - 4)
                            << "'" << text.text << "' leaves its box at " << where;
                    }
                }
            }
        }
    }
}

TEST(BagEditorsLayout, AWideTypedTextIsCutFromTheFrontSoTheCursorStaysInView) {
    EditorsFixture f;
    ui::open_custom_club_modal(f.shell);
    f.custom_text() = repeated("W", 25);
    const testing::Recording frame =
        testing::record_frame(1100, 720, [&](ui::Canvas& c) { f.shell.draw_screen(c); });
    const std::string* shown = nullptr;
    for (const auto& text : frame.boxes) {
        // The focused custom box ends its text with the cursor mark.
        if (text.text.ends_with("W |")) shown = &text.text;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->starts_with("\u2026W")) << *shown;
    // The ellipsis is three bytes in UTF-8. Under 29 bytes means at least two W's were dropped,
    // not just an ellipsis added in front.
    EXPECT_LT(shown->size(), 25u + 4);

    // Without the focus a text is cut at its end as usual.
    f.autofill() = ui::AutofillState{repeated("W", 30), repeated("W", 30), {"PW"}};
    ui::open_autofill_modal(f.shell);
    const testing::Recording autofill =
        testing::record_frame(1100, 720, [&](ui::Canvas& c) { f.shell.draw_screen(c); });
    bool brand_cut_at_end = false;
    bool model_cut_at_front = false;
    for (const auto& text : autofill.boxes) {
        brand_cut_at_end =
            brand_cut_at_end || (text.text.starts_with("WWW") && text.text.ends_with("W\u2026"));
        model_cut_at_front =
            model_cut_at_front || (text.text.starts_with("\u2026W") && text.text.ends_with("W |"));
    }
    EXPECT_TRUE(brand_cut_at_end);
    EXPECT_TRUE(model_cut_at_front);
}

} // namespace
} // namespace twk
