// Song buttons against a real profile in a temporary folder: what each button shows, every
// unlock path with its sounds, saves and launch, and the preview button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/profile_fixture.h"
#include "catalogue/level_button.h"
#include "catalogue/song_loader.h"
#include "core/remote_config.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/os/browser.h"
#include "platform/services/ads.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "play/ad_gate.h"

namespace zv {
namespace {

// Builds song rows by hand, presses their buttons and checks what the row shows and what
// SongLoader does in answer. A press runs the handler that SongLoader attached; it may ask a
// question, show a video or open a link, then it changes the profile and launches the level.
// Recorders stand in for those services, and the profile is loaded again from storage to prove a
// save. Some unlocks and launches wait for engine frames, so a test runs frames to reach them.
// SongLoader, AdGate and SongPreview hold static pointers to test objects, which are set before a
// press and cleared afterwards.
class FakeVideos : public RewardedVideos {
  public:
    // No outcome follows by itself: a test plays it by invoking onSuccess or onFinish, and so
    // chooses the mode and the order.
    void Show(AdRewardMode mode, const std::string& placement) override {
        shown.push_back({mode, placement});
    }
    std::vector<std::pair<AdRewardMode, std::string>> shown;
};

// Always has a rewarded video ready and never an interstitial. The fixture needs it just for that
// readiness; the last test also reads the modes it was asked to show.
class RecordingGate : public AdGate {
  public:
    bool CanDisplayAd() override { return false; }
    void ShowInterstitial(const std::string&) override {}
    bool RewardedReady() const override { return true; }
    void ShowRewarded(AdRewardMode mode, const std::string&) override { shown.push_back(mode); }
    std::vector<AdRewardMode> shown;
};

class FakePreview : public SongPreview {
  public:
    // Null until a first song is set. Pausing keeps the song, which lets a second tap on the same
    // row resume it instead of choosing it anew.
    const LevelInfo* CurrentSong() const override { return song ? &*song : nullptr; }
    void SetSong(const LevelInfo& s) override {
        song = s;
        playing = true;
        // Both fields are set before the notices go out, so a listener that asks for the current
        // song or the playing state from its handler gets the new one.
        onSongSet.Invoke(&*song);
        onPlayingChanged.Invoke(true);
    }
    void Pause() override {
        playing = false;
        onPlayingChanged.Invoke(false);
    }
    void Resume() override {
        playing = true;
        onPlayingChanged.Invoke(true);
    }
    bool Playing() const override { return playing; }
    std::optional<LevelInfo> song;
    bool playing = false;
};

class SongUnlockTest : public FreshInstall {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        // Clears what an earlier test left in the statics. It has to come before the services are
        // filled in below, or it would wipe them.
        SongLoader::Reset();
        profile = UserSettings::Load();
        // SongLoader only borrows the profile; the fixture owns it, so the pointer has to be
        // cleared before the fixture goes.
        SongLoader::profile = profile.get();
        auto& s = SongLoader::services;
        s.loadLevel = [this](const LevelInfo& l) { loaded.push_back(l.name); };
        s.playSound = [this](AudioNames n) { sounds.push_back(n); };
        // Answers on the spot, so what lies behind a question has run by the time the button press
        // returns. The callback may be empty, hence the check.
        s.confirm = [this](const std::string& text, std::function<void(bool)> answer) {
            questions.push_back(text);
            if (answer)
                answer(answerYes);
        };
        s.analytics = [this](const std::string& e, const std::string& title) {
            events.push_back(e + ":" + title);
        };
        s.videos = &videos;
        AdGate::current = &readyGate;  // a video is there, so the video buttons take presses
        os::SetLauncher([this](const std::vector<std::string>& argv) {
            // The address is the last argument of the launch command. Returning true reports a
            // successful launch without starting a browser.
            opened.push_back(argv.back());
            return true;
        });
    }
    void TearDown() override {
        // The launcher and the services hold lambdas that capture this fixture, and the gate and
        // preview pointers lead to objects of the test, so none may stay set for the next test.
        os::SetLauncher({});
        AdGate::current = nullptr;
        SongPreview::instance = nullptr;
        SongLoader::Reset();
        FreshInstall::TearDown();
    }

    template <class T>
    T* Widget(GameObject& parent, const std::string& name) {
        // Every widget gets a child object of its own, so hiding one button leaves its neighbours
        // in the row alone.
        return &engine.CreateObject(name, &parent.transform()).AddComponent<T>();
    }

    LevelButtonControllerNew& MakeButton() {
        GameObject& o = engine.CreateObject("Song Button");
        auto& b = o.AddComponent<LevelButtonControllerNew>();
        b.profile = profile.get();
        b.songName = Widget<Text>(o, "Title");
        b.artistName = Widget<Text>(o, "Artist");
        b.playButton = Widget<Button>(o, "Play");
        b.spendDiamondsButton = Widget<Button>(o, "Spend");
        b.spendDiamondsButtonText = Widget<Text>(o, "Price");
        b.playWithAdsButton = Widget<Button>(o, "Ads");
        b.joinDiscordButton = Widget<Button>(o, "Discord");
        b.difficultyText = Widget<Text>(o, "Difficulty");
        // Indexed by difficulty: Hard is entry 2, the red one, as the text test checks.
        b.difficultyColors = {Color::White(), Color(0, 1, 0, 1), Color(1, 0, 0, 1),
                              Color(0, 0, 1, 1)};
        for (auto& s : b.starImages)
            s = Widget<Image>(o, "Star");
        b.isNewObject = &engine.CreateObject("New", &o.transform());
        b.playingOutline = &engine.CreateObject("Outline", &o.transform());
        b.songPrevButtonController = Widget<SongPreviewButtonController>(o, "Preview");
        // Comes after the widgets are assigned, because the handlers are attached to the buttons
        // found in these fields.
        SongLoader::SetLevelButtonControllerEvents(b);
        return b;
    }

    // The defaults give a locked song for 100 diamonds. The id differs from the name, so a test
    // can tell that the profile stores the id while launches and events carry the name.
    static LevelInfo Song(const std::string& name, int price = 100, bool rewarded = true) {
        LevelInfo l;
        l.name = name;
        l.localId = "id-" + name;
        l.rewarded = rewarded;
        l.scaledDiamondsToUnlock = price;
        return l;
    }
    // Reads the object's own flag, not its parents', so a widget in a hidden row can still count
    // as shown.
    static bool Shown(Component* c) { return c->gameObject().activeSelf(); }
    bool Unlocked(const LevelInfo& l) const {
        return LevelButtonControllerNew::IsLevelInfoUnlocked(l, *profile);
    }
    // What a restart of the game reads back.
    std::vector<std::string> StoredUnlocks() {
        auto again = UserSettings::Load();
        return again->unlockedSongs;
    }

    Engine engine;
    std::unique_ptr<UserSettings> profile;
    FakeVideos videos;
    RecordingGate readyGate;
    bool answerYes = true;
    std::vector<std::string> loaded, questions, events, opened;
    std::vector<AudioNames> sounds;
};

TEST_F(SongUnlockTest, ShowsExactlyOneWayForward) {
    // A song that is not rewarded is open without being in the unlocked list, and the community
    // flag matters only while a song is locked. It then replaces both the diamond and the video
    // button, which otherwise appear together.
    struct Case {
        const char* name;
        bool rewarded, inUnlocked, discord;
        bool play, spend, ads, join;
    } cases[] = {
        {"free, never unlocked", false, false, false, true, false, false, false},
        {"free with discord flag", false, false, true, true, false, false, false},
        {"unlocked", true, true, false, true, false, false, false},
        {"locked", true, false, false, false, true, true, false},
        {"locked community song", true, false, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelInfo l = Song(c.name);
        l.rewarded = c.rewarded;
        l.discordUnlock = c.discord;
        // The cases share one profile, so an unlock from the row before must not carry over.
        profile->unlockedSongs.clear();
        if (c.inUnlocked)
            profile->unlockedSongs.push_back(l.localId);
        auto& b = MakeButton();
        b.SetLevelInfo(&l);
        EXPECT_EQ(b.IsUnlocked(), c.play);
        EXPECT_EQ(Shown(b.playButton), c.play);
        EXPECT_EQ(Shown(b.spendDiamondsButton), c.spend);
        EXPECT_EQ(Shown(b.playWithAdsButton), c.ads);
        EXPECT_EQ(Shown(b.joinDiscordButton), c.join);
    }
}

TEST_F(SongUnlockTest, ShowsTextsPriceDifficultyAndStars) {
    LevelInfo l = Song("Ode", 250);
    l.artist = "Someone";
    l.hardness = LevelDifficulty::Hard;
    l.isNew = false;
    auto& b = MakeButton();
    for (int stars : {0, 2, 3}) {
        SCOPED_TRACE(stars);
        // On the first pass no entry is written, so a level missing from the star table has to
        // show as zero stars.
        if (stars)
            profile->levelStarPairs[l.localId] = stars;
        b.SetLevelInfo(&l);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(b.starImages[size_t(i)]->sprite, i < stars ? b.fillSprite : b.emptySprite);
    }
    EXPECT_EQ(b.songName->text, "Ode");
    EXPECT_EQ(b.artistName->text, "Someone");
    EXPECT_EQ(b.rewardedVideo.sectionText, "Ode");
    EXPECT_EQ(b.spendDiamondsButtonText->text, "250");
    EXPECT_EQ(b.difficultyText->text, "HARD");
    EXPECT_EQ(b.difficultyText->color, b.difficultyColors[2]);
    EXPECT_FALSE(b.isNewObject->activeSelf());
    // A null record only forgets the song: the button keeps what it shows.
    b.SetLevelInfo(nullptr);
    EXPECT_EQ(b.levelInfo(), nullptr);
    EXPECT_EQ(b.songName->text, "Ode");
}

TEST_F(SongUnlockTest, PlayButtonLaunchesWithSoundAndEvent) {
    LevelInfo l = Song("Free", 100, false);
    auto& b = MakeButton();
    b.SetLevelInfo(&l);
    // No frame runs between the press and the checks: an open song launches at once, without the
    // delay that follows a purchase.
    b.playButton->onClick.Invoke();
    EXPECT_EQ(loaded, std::vector<std::string>{"Free"});
    EXPECT_EQ(sounds, std::vector<AudioNames>{AudioNames::SongSelect});
    EXPECT_EQ(events, std::vector<std::string>{"song_play:Free"});
}

TEST_F(SongUnlockTest, ExactPriceUnlocksToZeroAndLaunchesAfterTheDelay) {
    LevelInfo l = Song("Exact", 120);
    profile->SetDiamonds(120);
    std::vector<int> notices;
    // Subscribed after the balance is set, so the single notice is the purchase. It carries the
    // new total, 0, and not the 120 spent.
    auto sub = profile->onDiamondCountChange.Subscribe([&](int v) { notices.push_back(v); });
    auto& b = MakeButton();
    b.SetLevelInfo(&l);
    b.spendDiamondsButton->onClick.Invoke();
    EXPECT_EQ(profile->Diamonds(), 0);
    EXPECT_EQ(notices, std::vector<int>{0});
    EXPECT_EQ(sounds, std::vector<AudioNames>{AudioNames::SpendDiamonds});
    EXPECT_EQ(events, std::vector<std::string>{"spend_diamonds:Exact"});
    EXPECT_EQ(StoredUnlocks(), std::vector<std::string>{"id-Exact"});
    // Not yet: the level opens 750 ms later.
    engine.RunFrames(30);
    EXPECT_TRUE(loaded.empty());
    // 30 frames are 500 ms, too early; with these 20 it is about 833 ms, past the delay. The
    // unlock itself was stored before the wait, so quitting in between does not lose it.
    engine.RunFrames(20);
    EXPECT_EQ(loaded, std::vector<std::string>{"Exact"});
}

TEST_F(SongUnlockTest, PriceZeroUnlocksWithoutDiamondNotice) {
    LevelInfo l = Song("Gift", 0);
    int notices = 0;
    auto sub = profile->onDiamondCountChange.Subscribe([&](int) { ++notices; });
    auto& b = MakeButton();
    b.SetLevelInfo(&l);
    b.spendDiamondsButton->onClick.Invoke();
    // The balance stays as it was, and the notice is for changes; the unlock still has to go
    // through.
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(Unlocked(l));
}

TEST_F(SongUnlockTest, NotEnoughDiamondsAsksAndOffersTheVideo) {
    LevelInfo l = Song("Dear", 100);
    // One diamond short of the price, the other side of the limit from the exact-price test.
    profile->SetDiamonds(99);
    auto& b = MakeButton();
    b.SetLevelInfo(&l);

    answerYes = false;
    b.spendDiamondsButton->onClick.Invoke();
    EXPECT_EQ(questions, std::vector<std::string>{SongLoader::kNotEnoughQuestion});
    // The sound comes with the refusal, whatever the answer to the question is.
    EXPECT_EQ(sounds, std::vector<AudioNames>{AudioNames::NotEnoughDiamonds});
    EXPECT_TRUE(videos.shown.empty());

    answerYes = true;
    b.spendDiamondsButton->onClick.Invoke();
    ASSERT_EQ(videos.shown.size(), 1u);
    EXPECT_EQ(videos.shown[0].first, AdRewardMode::Song);
    EXPECT_EQ(profile->Diamonds(), 99);
    EXPECT_FALSE(Unlocked(l));
    // The video's reward does not name a song, so the loader keeps the one to unlock until the
    // reward arrives. Until then neither the balance nor the unlock changes.
    EXPECT_EQ(SongLoader::levelToUnlock->name, "Dear");
}

TEST_F(SongUnlockTest, RewardedVideoUnlocksOnlyOnItsOwnMode) {
    LevelInfo l = Song("Video");
    auto& b = MakeButton();
    b.SetLevelInfo(&l);
    b.playWithAdsButton->onClick.Invoke();
    // A second click while the first video runs must not unlock twice.
    b.playWithAdsButton->onClick.Invoke();

    // The reward event serves every kind of video, so the song's handler has to let another mode
    // pass and stay attached for its own.
    videos.onSuccess.Invoke(AdRewardMode::Resurrect);
    EXPECT_FALSE(Unlocked(l));
    EXPECT_TRUE(loaded.empty());

    videos.onSuccess.Invoke(AdRewardMode::Song);
    // Exactly one launch after two clicks: the second must not leave a second handler behind.
    // Unlike a purchase, the launch needs no frames here.
    EXPECT_EQ(loaded, std::vector<std::string>{"Video"});
    EXPECT_EQ(StoredUnlocks(), std::vector<std::string>{"id-Video"});
    EXPECT_EQ(events, std::vector<std::string>{"watch_ad_success:Video"});
    EXPECT_EQ(sounds, std::vector<AudioNames>{AudioNames::SongSelect});

    // Closing the video removes both handlers: a late reward changes nothing.
    videos.onFinish.Invoke(AdRewardMode::Song);
    EXPECT_EQ(videos.onSuccess.Count(), 0u);
    EXPECT_EQ(videos.onFinish.Count(), 0u);
    videos.onSuccess.Invoke(AdRewardMode::Song);
    EXPECT_EQ(loaded.size(), 1u);
}

TEST_F(SongUnlockTest, VideoClosedWithoutRewardUnlocksNothing) {
    LevelInfo l = Song("Closed");
    auto& b = MakeButton();
    b.SetLevelInfo(&l);
    b.playWithAdsButton->onClick.Invoke();
    // The close arrives first and takes the handlers away, so the reward after it finds nobody,
    // although its mode matches.
    videos.onFinish.Invoke(AdRewardMode::Song);
    videos.onSuccess.Invoke(AdRewardMode::Song);
    EXPECT_FALSE(Unlocked(l));
    EXPECT_TRUE(loaded.empty());
}

TEST_F(SongUnlockTest, CommunityLinkUnlocksAfterASecond) {
    // Set before the press, since the handler opens the address it finds in the settings.
    Settings::Instance().Set("links.community", std::string("https://example.org/invite"));
    LevelInfo l = Song("Club");
    l.discordUnlock = true;
    auto& b = MakeButton();
    b.SetLevelInfo(&l);

    answerYes = false;
    b.joinDiscordButton->onClick.Invoke();
    // Declining the question opens no browser, and so starts no unlock either.
    EXPECT_TRUE(opened.empty());

    answerYes = true;
    b.joinDiscordButton->onClick.Invoke();
    EXPECT_EQ(questions.back(), SongLoader::kDiscordQuestion);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://example.org/invite");
    EXPECT_FALSE(Unlocked(l));
    // One frame more than a second, so rounding in the summed frame times cannot leave the wait
    // unfinished.
    engine.RunFrames(61);
    EXPECT_TRUE(Unlocked(l));
    EXPECT_EQ(sounds, std::vector<AudioNames>{AudioNames::SpendDiamonds});
    EXPECT_EQ(loaded, std::vector<std::string>{"Club"});
}

TEST_F(SongUnlockTest, PreviewTapsToggleAndSwitchSongs) {
    FakePreview preview;
    // In place before the buttons are built and given their first frame, so they have a player to
    // follow.
    SongPreview::instance = &preview;
    LevelInfo a = Song("A"), c = Song("C");
    auto& ba = MakeButton();
    auto& bc = MakeButton();
    ba.SetLevelInfo(&a);
    bc.SetLevelInfo(&c);
    engine.RunFrames(1);

    ba.songPrevButtonController->Toggle();
    ASSERT_TRUE(preview.song);
    EXPECT_EQ(preview.song->name, "A");
    EXPECT_TRUE(ba.songPrevButtonController->Playing());
    EXPECT_TRUE(ba.playingOutline->activeSelf());
    EXPECT_FALSE(bc.songPrevButtonController->Playing());

    ba.songPrevButtonController->Toggle();
    EXPECT_FALSE(preview.playing);
    EXPECT_FALSE(ba.songPrevButtonController->Playing());
    // The third tap on the same row resumes A: the pause before it kept the song.
    ba.songPrevButtonController->Toggle();
    EXPECT_TRUE(preview.playing);
    EXPECT_EQ(preview.song->name, "A");

    bc.songPrevButtonController->Toggle();
    EXPECT_EQ(preview.song->name, "C");
    // Nothing was pressed on A's row; it learns from the player's notices that another song took
    // over.
    EXPECT_FALSE(ba.songPrevButtonController->Playing());
    EXPECT_FALSE(ba.playingOutline->activeSelf());
    EXPECT_TRUE(bc.songPrevButtonController->Playing());

    // A hidden button stops following the player.
    bc.gameObject().SetActive(false);
    ba.songPrevButtonController->Toggle();
    // The outline was lit while C played. A plays now, but the hidden row hears nothing of it and
    // keeps its last state.
    EXPECT_TRUE(bc.playingOutline->activeSelf());
}

TEST_F(SongUnlockTest, PreviewDiscTurnsOnlyWhilePlaying) {
    auto& b = MakeButton();
    Transform& disc = engine.CreateObject("Disc", &b.transform()).transform();
    b.songPrevButtonController->disc = &disc;
    // A full second without playing must leave the angle at zero.
    engine.RunFrames(60);
    EXPECT_NEAR(disc.localEulerAngles().z, 0, 1e-3);
    b.songPrevButtonController->SetPlaying(true);
    engine.RunFrames(30);  // half a second: 45 degrees back
    const float z = disc.localEulerAngles().z;
    // The angle may be given as -45 or as 315; adding a turn and taking the remainder makes both
    // 315. The disc thus turns 90 degrees a second.
    EXPECT_NEAR(std::fmod(z + 360.f, 360.f), 315, 0.5);
}

TEST_F(SongUnlockTest, ModeBadgeShowsTheModeAndOpensItsTutorial) {
    const LevelModeData vr{"VR", "vr_on", LevelMode::VrMode};
    // Knows only the VR mode and answers null for others, so the second pass of the loop below
    // tests a mode without badge data.
    SongLoader::services.modeData = [&](LevelMode m) {
        return m == LevelMode::VrMode ? &vr : nullptr;
    };
    std::vector<TutorialType> tutorials;
    SongLoader::services.showTutorial = [&](TutorialType t) { tutorials.push_back(t); };
    auto& b = MakeButton();
    GameObject& badge = engine.CreateObject("Badge", &b.transform());
    b.levelModeButton = &badge.AddComponent<LevelModeButton>();
    b.levelModeButton->image = &badge.AddComponent<Image>();

    LevelInfo plain = Song("Plain");
    b.SetLevelInfo(&plain);
    EXPECT_FALSE(badge.activeSelf());

    for (LevelMode m : {LevelMode::VrMode, LevelMode::RealMusic}) {
        LevelInfo l = Song("Moded");
        l.mode = m;
        b.SetLevelInfo(&l);
        EXPECT_TRUE(badge.activeSelf());
        b.levelModeButton->OnClick();
    }
    // Read after the real-music pass: with no data for that mode the badge stays visible and keeps
    // the picture it had.
    EXPECT_EQ(b.levelModeButton->image->sprite, "vr_on");
    // Real music has no tutorial.
    EXPECT_EQ(tutorials, std::vector<TutorialType>{*TutorialFor(LevelMode::VrMode)});
}

TEST_F(SongUnlockTest, NumberedButtonAsksForItsIndex) {
    std::vector<int> asked;
    SongLoader::services.loadLevelIndex = [&](int i) { asked.push_back(i); };
    // Equal to the index given below, so this button stands for the current level.
    SongLoader::services.currentLevelIndex = [] { return 3; };
    GameObject& o = engine.CreateObject("Level 3");
    auto& b = o.AddComponent<LevelButtonController>();
    b.index = 3;
    b.checkmark = &engine.CreateObject("check", &o.transform());
    // Hidden by hand first, so the checkmark seen after one frame was turned on by the button
    // itself.
    b.checkmark->SetActive(false);
    engine.RunFrames(1);
    EXPECT_TRUE(b.checkmark->activeSelf());
    b.OnClick();
    EXPECT_EQ(asked, std::vector<int>{3});
}

TEST_F(SongUnlockTest, GateVideosReportTheRewardAndTheCloseWithTheirMode) {
    RecordingGate gate;
    services::AdMediation mediation;
    // Joins two sources: a reward comes from the gate, a close from the mediation.
    GateRewardedVideos gateVideos(gate, mediation);
    SongLoader::services.videos = &gateVideos;
    LevelInfo l = Song("Gate");
    auto& b = MakeButton();
    b.SetLevelInfo(&l);
    b.playWithAdsButton->onClick.Invoke();
    EXPECT_EQ(gate.shown, std::vector<AdRewardMode>{AdRewardMode::Song});
    gate.rewardedSuccess.Invoke(AdRewardMode::Song);
    EXPECT_TRUE(Unlocked(l));
    std::vector<AdRewardMode> finished;
    auto sub = gateVideos.onFinish.Subscribe([&](AdRewardMode m) { finished.push_back(m); });
    // The close event carries an empty record with no mode in it, so the adapter has to remember
    // the mode it was asked to show and report that one.
    mediation.rewardedClosed.Invoke(services::AdInfo{});
    EXPECT_EQ(finished, std::vector<AdRewardMode>{AdRewardMode::Song});
    EXPECT_EQ(gateVideos.onSuccess.Count(), 0u);  // the song's handlers are gone
}

}  // namespace
}  // namespace zv
