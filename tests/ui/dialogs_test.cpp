// The editor dialogs' drafts and what saving them does, through the shell the window uses.
#include "shell_fixture.h"
#include "ui/aim_dialog.h"
#include "ui/autofill_dialog.h"
#include "ui/custom_club_dialog.h"
#include "ui/spec_editor.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

using testing::ShellFixture;
using ui::Dialog;
using ui::Menu;

// Sets the bag to the default clubs and writes a specs table with two Acme sets whose models
// differ only by a double space; the expectations at 127 show the first, double-spaced set is the
// one used. Its GW entry has a text loft and no lie, and its 9 Iron entry is an array, so neither
// can be applied.
struct EditorFixture : ShellFixture {
    EditorFixture() {
        equipment.bag = default_bag();
        testing::write_file(dir / "club_specs_db.json", R"({"sets": [
            {"brand": "Acme", "model": "Forged  Pro", "clubs": {
                "7 Iron": {"loft_deg": 33, "lie_deg": 62.5}, "PW": {"loft_deg": 45.5, "lie_deg": 64},
                "GW": {"loft_deg": "50"}, "9 Iron": [1, 2]}},
            {"brand": "Acme", "model": "Forged Pro", "clubs": {"7 Iron": {"loft_deg": 1, "lie_deg": 1}}}]})");
    }
    // Returns a reference into the shell's state, so assignments to the draft fields below change
    // what the next save reads.
    ui::SpecEditorState& editor() { return shell.state<ui::SpecEditorState>(); }
};

// Opening the modal clears the open menu. A name that is only spaces leaves the dialog open. A new
// name is added to the bag, selected, and opened in the spec editor with focus on brand.
TEST(CustomClubDialog, ANewClubJoinsTheBagAndOpensTheEditorOnIt) {
    EditorFixture f;
    f.ui.menu = Menu::club;
    ui::open_custom_club_modal(f.shell);
    EXPECT_EQ(f.ui.dialog, Dialog::custom_club);
    EXPECT_FALSE(f.ui.menu);
    ui::add_custom_club(f.shell, "  ");
    EXPECT_EQ(f.ui.dialog, Dialog::custom_club) << "a blank name changes nothing";
    ui::add_custom_club(f.shell, "Chipper");
    EXPECT_EQ(f.equipment.current_club, "Chipper");
    EXPECT_EQ(f.ui.dialog, Dialog::spec_editor);
    EXPECT_EQ(f.editor().original_name, "Chipper");
    EXPECT_EQ(f.editor().focus, ui::SpecField::brand);
    EXPECT_EQ(f.ui.copy_feedback, "\u2713 Added & Selected 'Chipper'");

    // The save trims the brand, parses loft, stores an unparseable lie as 0.0, and renames the
    // record, so it is looked up under its new name afterwards.
    f.editor().brand = " Acme ";
    f.editor().loft = "37";
    f.editor().lie = "abc";
    f.editor().name = "Chipper 37";
    ui::save_spec_editor_values(f.shell);
    const Json* record = f.equipment.get_bag_club("Chipper 37");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ((*record)["brand"], "Acme");
    EXPECT_EQ((*record)["loft_deg"], 37.0);
    EXPECT_EQ((*record)["lie_deg"], 0.0);
    EXPECT_EQ(f.ui.copy_feedback, "\u2713 Saved Chipper 37 Specs");
    EXPECT_FALSE(f.ui.dialog);

    // A club already in the bag is selected without the editor.
    ui::open_custom_club_modal(f.shell);
    // Driver is in the default bag, so adding it only selects it and leaves no dialog open.
    ui::add_custom_club(f.shell, "Driver");
    EXPECT_EQ(f.equipment.current_club, "Driver");
    EXPECT_FALSE(f.ui.dialog);
}

// A stored loft of 31 is drafted as "31.0", and a zero value as an empty field. An unknown club
// opens an empty draft in the Irons category with focus on name and no original name, so its save
// would add a new club.
TEST(SpecEditor, OpensWithOneDecimalAndEmptyForZeroClosingEveryMenuAndDialog) {
    EditorFixture f;
    f.ui.menu = Menu::session;
    f.ui.board_assign_open = true;
    ui::open_club_spec_editor(f.shell, "7 Iron");
    EXPECT_FALSE(f.ui.menu);
    EXPECT_FALSE(f.ui.board_assign_open);
    EXPECT_EQ(f.editor().loft, "31.0");
    EXPECT_EQ(f.editor().lie, "62.5");
    ui::open_club_spec_editor(f.shell, "Unknown");
    EXPECT_EQ(f.editor().category, "Irons");
    EXPECT_EQ(f.editor().focus, ui::SpecField::name);
    EXPECT_FALSE(f.editor().original_name);
    f.equipment_manager.add_club_to_bag("Blank");
    ui::open_club_spec_editor(f.shell, "Blank");
    EXPECT_EQ(f.editor().loft, "");

    // A blank name only closes the editor.
    f.editor().name = "  ";
    // The bag size is taken before the save so the check can show that a blank name neither adds
    // nor renames a club.
    const size_t clubs = f.equipment.bag.size();
    ui::save_spec_editor_values(f.shell);
    EXPECT_FALSE(f.ui.dialog);
    EXPECT_EQ(f.equipment.bag.size(), clubs);
}

// The scripted host records each prompt as "title|initial text", and pending_text_save plays the
// notes window's save. The text reaches the editor's draft, and the bag record only changes when
// the editor itself is saved.
TEST(SpecEditor, TheNotesWindowChangesOnlyTheDraftOfTheClubItWasOpenedFor) {
    EditorFixture f;
    ClubSpecUpdate notes;
    notes.notes = "old";
    f.equipment_manager.update_club_specs("7 Iron", notes);
    ui::open_club_spec_editor(f.shell, "7 Iron");
    ui::edit_spec_notes(f.shell);
    ASSERT_EQ(f.host.scripted.asked.back(), "Club Notes|old");
    f.host.scripted.pending_text_save("bent 1 flat");
    EXPECT_EQ(f.editor().notes, "bent 1 flat");
    EXPECT_EQ((*f.equipment.get_bag_club("7 Iron"))["notes"], "old"); // stored only by the editor's save
    ui::save_spec_editor_values(f.shell);
    EXPECT_EQ((*f.equipment.get_bag_club("7 Iron"))["notes"], "bent 1 flat");

    // A window saved after the editor moved on to another club, or closed, changes nothing.
    ui::open_club_spec_editor(f.shell, "7 Iron");
    ui::edit_spec_notes(f.shell);
    // Switching the editor to PW leaves the 7 Iron notes window pending. Its save must not reach
    // PW's draft, which is why PW's notes are captured first.
    ui::open_club_spec_editor(f.shell, "PW");
    const std::string pw_notes = f.editor().notes;
    f.host.scripted.pending_text_save("meant for the 7 iron");
    EXPECT_EQ(f.editor().notes, pw_notes);
    // A second window is opened for PW and the dialog is then closed directly, so its later save
    // finds no editor to change.
    ui::edit_spec_notes(f.shell);
    f.ui.dialog.reset();
    f.host.scripted.pending_text_save("after closing");
    EXPECT_EQ(f.editor().notes, pw_notes);

    // With dialogs failing, the notes window reports the display error on the console and does not
    // throw.
    f.host.scripted.fail_dialogs = true;
    const std::string out = testing::console_of([&] { ui::edit_spec_notes(f.shell); });
    EXPECT_EQ(out, "[!] Club notes editor failed: no display\n");
}

// The brand is stored trimmed but with its case as typed. AW has no table entry and is not in the
// bag, and it stays absent. GW keeps its earlier loft because its entry lacks a numeric lie. Only
// 7 Iron and PW count as updated.
TEST(AutofillDialog, AppliesOnlyWhatTheTableHas) {
    EditorFixture f;
    auto& drafts = f.shell.state<ui::AutofillState>();
    drafts = ui::AutofillState{" acme ", "forged pro", {"7 Iron", "PW", "AW", "GW", "9 Iron"}};
    f.ui.dialog = Dialog::autofill;
    ui::apply_autofill_specs(f.shell);
    EXPECT_EQ((*f.equipment.get_bag_club("7 Iron"))["loft_deg"], 33.0);
    EXPECT_EQ((*f.equipment.get_bag_club("PW"))["lie_deg"], 64.0);
    EXPECT_EQ((*f.equipment.get_bag_club("7 Iron"))["brand"], "acme");
    EXPECT_EQ(f.equipment.get_bag_club("AW"), nullptr) << "clubs without an entry are never added blank";
    EXPECT_EQ((*f.equipment.get_bag_club("GW"))["loft_deg"], 50.0)
        << "an entry without both numbers is skipped";
    EXPECT_EQ(f.ui.copy_feedback, "\u2713 Updated 2 club(s) (acme forged pro)");
    EXPECT_FALSE(f.ui.dialog);

    // A model that is not in the table reports the brand and model as typed.
    drafts = ui::AutofillState{"Acme", "Unknown", {"7 Iron"}};
    ui::apply_autofill_specs(f.shell);
    EXPECT_EQ(f.ui.copy_feedback, "No specs found for Acme Unknown");
    // An empty model fails before any lookup and leaves the autofill dialog open.
    drafts = ui::AutofillState{"Acme", "", {"7 Iron"}};
    f.ui.dialog = Dialog::autofill;
    ui::apply_autofill_specs(f.shell);
    EXPECT_EQ(f.ui.copy_feedback, "Select brand, model, and at least one club");
    EXPECT_EQ(f.ui.dialog, Dialog::autofill);
}

// The second point, the letter and the second minus are rejected. BackSpace drops the last
// character, and Tab moves to the lateral field. F5 types no text, so it changes nothing. The
// preview writes a negative offset as left of the target.
TEST(AimDialog, FieldsTakeDigitsOnePointAndALeadingMinusOnTheLateralOffset) {
    ShellFixture f;
    ui::open_aim_dialog(f.shell);
    const auto& typed = f.shell.state<ui::AimDialogState>();
    for (const char* c : {"1", "0", ".", "5", ".", "x"})
        f.key("", c);
    EXPECT_EQ(typed.distance, "10.5");
    f.key("BackSpace");
    EXPECT_EQ(typed.distance, "10.");
    f.key("Tab", "\t");
    for (const char* c : {"-", "3", "-"})
        f.key("", c);
    EXPECT_EQ(typed.lateral, "-3");
    f.key("F5");
    EXPECT_EQ(typed.lateral, "-3");
    EXPECT_NE(f.draw().find_text("Aim offset  -1.43\u00b0   (1.43\u00b0 left of target)"), nullptr);
    f.key("Return");
    EXPECT_FALSE(f.ui.dialog);
    EXPECT_DOUBLE_EQ(f.aim.aim_offset_deg(), -1.43);

    // A failed apply says why and keeps the dialog open with what was typed.
    ui::open_aim_dialog(f.shell);
    EXPECT_TRUE(typed.distance.empty());
    f.key("", "0");
    f.key("KP_Enter");
    EXPECT_EQ(f.ui.copy_feedback, "Distance must be greater than zero");
    EXPECT_EQ(f.ui.dialog, Dialog::aim);
    EXPECT_EQ(typed.distance, "0");
}

} // namespace
} // namespace twk
