// The editor's track list and its program picker headless, in the scene's look: the rows'
// titles, marks and toggles, making tracks playable or not, choosing the edited track, adding
// one, and the shared picker opened on the active channel's program.
#include "editor/track_list.h"

#include <gtest/gtest.h>

#include "core/user_settings.h"
#include "editor/note_objects.h"
#include "platform/midi/writer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "play/instrument_selection.h"
#include "tests/editor/editor_fixture.h"
#include "tests/platform/midi/recording_sink.h"

namespace zv::editor {
namespace {

class TrackListTest : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        stream.SetSink(&sink);
        RectTransform& root = RectTransform::Of(CreateCanvas("Canvas").gameObject());
        list = &BuildTrackList(root, *editor);
        picker = &BuildInstrumentSelection(root);
        editor->instrumentSelectionController = picker;
        chosen = picker->OnUpdateChannelPreset.Subscribe(
            [this](int p) { editor->UpdateChannelPreset(p); });
    }
    // A melody on channel 0 with program 41, a drum track, a bass on channel 2.
    void OpenThreeTracks() {
        midi::SongWriter w(480);
        w.AddTrack().Tempo(0, 120).Program(0, 0, 41).Note(0, 0, 60, 100, 240);
        w.AddTrack().Note(0, 9, 36, 100, 120);
        w.AddTrack().Program(0, 2, 33).Note(240, 2, 40, 100, 240);
        LevelInfo& l = Open(w.Bytes());
        ASSERT_EQ(l.activeTracks, (std::vector<int>{0, 2}));
        list->Show();
        engine->Step();
    }
    TrackButtonController& Row(int t) { return *list->rows().at(size_t(t)); }
    std::vector<int> Playable() const { return editor->ActiveLevelInfo()->activeTracks; }
    static void Click(Selectable& s) {
        PointerEventData e;
        s.OnPointerClick(e);
    }

    midi::testing::RecordingSink sink;
    TrackListController* list = nullptr;
    InstrumentSelectionController* picker = nullptr;
    Subscription chosen;
};

TEST_F(TrackListTest, RowsNameEachTracksInstrumentAndMarkTheEditedOne) {
    OpenThreeTracks();
    ASSERT_EQ(list->rows().size(), 3u);
    EXPECT_EQ(Row(0).title->text, "1. Viola");
    EXPECT_EQ(Row(1).title->text, "2. Standard Kit");
    EXPECT_EQ(Row(2).title->text, "3. Electric Bass (finger)");
    EXPECT_EQ(Row(1).instrumentIcon->sprite, GeneralMidiInstruments()[14].icon);
    EXPECT_EQ(Row(2).instrumentIcon->sprite, GeneralMidiInstruments()[4].icon);
    // The last track is the edited one when a level opens.
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(Row(t).selectText->text, t == 2 ? "SELECTED" : "SELECT") << t;
        EXPECT_EQ(Row(t).selectedIcon->activeSelf(), t == 2) << t;
        EXPECT_EQ(Row(t).background->isOn(), t != 1) << t;
        EXPECT_EQ(Row(t).colorImage->color, editor->TrackColor(t)) << t;
    }
    // Building the rows changed nothing, and nothing waits to be undone.
    EXPECT_EQ(Playable(), (std::vector<int>{0, 2}));
    EXPECT_FALSE(editor->CanUndo());
}

TEST_F(TrackListTest, TogglesChangeThePlayableTracksAndKeepTheEditedOne) {
    OpenThreeTracks();
    Click(*Row(2).background);  // unticking the edited track
    EXPECT_EQ(Playable(), std::vector<int>{0});
    EXPECT_EQ(editor->ActiveLevelInfo()->interactiveChannels, std::vector<int>{0});
    EXPECT_EQ(editor->ActiveTrack(), 2);
    EXPECT_TRUE(list->shown());
    engine->Step();
    ASSERT_EQ(list->rows().size(), 3u);  // rebuilt
    EXPECT_FALSE(Row(2).background->isOn());
    EXPECT_EQ(Row(2).selectText->text, "SELECTED");

    Click(*Row(1).background);
    EXPECT_EQ(Playable(), (std::vector<int>{0, 1}));
    EXPECT_EQ(editor->ActiveLevelInfo()->interactiveChannels, (std::vector<int>{0, 9}));
    // Saved with the level, and undone like any other edit.
    editor->Save();
    EXPECT_EQ(Stored().activeTracks, (std::vector<int>{0, 1}));
    editor->Undo();
    editor->Undo();
    EXPECT_EQ(Playable(), (std::vector<int>{0, 2}));
}

TEST_F(TrackListTest, SelectingATrackEditsItAndClosesTheList) {
    OpenThreeTracks();
    Click(*Row(0).selectButton);
    EXPECT_EQ(editor->ActiveTrack(), 0);
    EXPECT_EQ(editor->TrackLabel(), "TRACK 1");
    EXPECT_EQ(editor->InstrumentName(), "Viola");
    EXPECT_FALSE(list->shown());
    for (NoteContainerContoller* n : editor->Notes())
        EXPECT_EQ(n->Disabled(), editor->mfw.Find(n->noteOnEvent)->track != 0);
    list->Show();
    engine->Step();
    EXPECT_EQ(Row(0).selectText->text, "SELECTED");
    EXPECT_EQ(Row(2).selectText->text, "SELECT");
}

TEST_F(TrackListTest, AddingATrackListsItPlayableAndEdited) {
    OpenThreeTracks();
    list->HandleAddTrack();
    engine->Step();
    ASSERT_EQ(list->rows().size(), 4u);
    EXPECT_EQ(Row(3).title->text, "4. Acoustic Grand Piano");
    EXPECT_TRUE(Row(3).background->isOn());
    EXPECT_EQ(Row(3).selectText->text, "SELECTED");
    EXPECT_EQ(editor->TrackChannel(3), 1);  // the lowest channel no track uses
    EXPECT_EQ(Playable(), (std::vector<int>{0, 2, 3}));
}

TEST_F(TrackListTest, ThePickerOpensOnTheActiveChannelsProgramAndSetsTheWholeChannel) {
    midi::SongWriter w(480);
    // Two tracks share channel 0; its program changes twice.
    w.AddTrack().Tempo(0, 120).Program(0, 0, 41).Note(0, 0, 60, 100, 240);
    w.AddTrack().Program(960, 0, 42).Note(0, 0, 64, 100, 240);
    Open(w.Bytes());
    editor->OnTapInstrument();
    ASSERT_TRUE(picker->gameObject().activeSelf());
    EXPECT_EQ(picker->activePreset, 42);  // the channel's last program change
    EXPECT_TRUE(picker->buttons().at(42)->isActive());

    sink.sent.clear();
    picker->buttons().at(73)->button->Press();
    EXPECT_EQ(editor->InstrumentName(), "Flute");
    EXPECT_EQ(editor->InstrumentIcon(), GeneralMidiInstruments()[9].icon);
    for (const TrackEvent& e : editor->mfw.events) {
        if (e.command == midi::kProgramChange) {
            EXPECT_EQ(e.program, 73);
        }
    }
    const auto forced = sink.Of(midi::SynthCommand::Kind::ForcePreset);
    ASSERT_FALSE(forced.empty());
    EXPECT_EQ(forced.back().command.channel, 0);
    EXPECT_EQ(forced.back().command.a, 73);

    // Cat mode's picker and button show the cat families.
    UserSettings::Instance().SetCatMode(true);
    editor->OnTapInstrument();
    EXPECT_TRUE(picker->catMode);
    EXPECT_EQ(picker->titles().at(9)->text->text, "CHIRP PIPES");
    EXPECT_EQ(editor->InstrumentIcon(), CatInstruments()[9].icon);
}

}  // namespace
}  // namespace zv::editor
