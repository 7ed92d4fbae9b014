/*
 * Draws the level's leaderboard on the end-of-run screens and handles the user name it needs.
 * Enabling a board works out the run's score, then either opens the name entry or starts two
 * routines, one sending the score and one polling a shared status until the answer can be drawn.
 * The name entry writes the chosen name to the user settings and raises a static event, which
 * makes the waiting board submit again. Placing a score and building the row list are free
 * functions with no UI in them. The second half builds these objects in code and wires their
 * buttons.
 */
#include "online/leaderboard.h"

#include <algorithm>
#include <cctype>

#include "core/messages.h"
#include "core/user_settings.h"
#include "online/level_service.h"
#include "online/online_widgets.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/net/json_record.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_kit.h"
#include "play/in_level_screens.h"
#include "play/level_controller.h"
#include "play/play_hud.h"

namespace zv {

// The words are capitalised because UserName joins them without a separator. None of the three
// tables may become empty, since UserName indexes them straight away.
const std::vector<std::string> UsernameGenerator::colors = {
    "Amber",  "Aqua",  "Azure", "Beige", "Black",   "Blue",    "Bronze", "Brown",   "Cream",
    "Cyan",   "Dark",  "Denim", "Ecru",  "Fuchsia", "Gold",    "Gray",   "Green",   "Grey",
    "Indigo", "Ivory", "Lemon", "Light", "Lime",    "Magenta", "Maroon", "Olive",   "Orange",
    "Orchid", "Peach", "Pink",  "Puce",  "Purple",  "Red",     "Rose",   "Scarlet", "Sepia",
    "Silver", "Slate", "Taupe", "Teal",  "Umber",   "Violet",  "White",  "Yellow"};
const std::vector<std::string> UsernameGenerator::adjectives = {
    "Able",     "Adaptive", "Adventurous", "Affable", "Ambitious", "Amiable",  "Amusing",
    "Balanced", "Brave",    "Bright",      "Calm",    "Capable",   "Charming", "Clever",
    "Creative", "Decisive", "Discreet",    "Dynamic", "Faithful",  "Fearless", "Friendly",
    "Funny",    "Generous", "Gentle",      "Good",    "Honest",    "Humorous", "Kind",
    "Loving",   "Loyal",    "Modest",      "Nice",    "Patient",   "Polite",   "Powerful",
    "Reliable", "Sincere",  "Tough",       "Willing"};
const std::vector<std::string> UsernameGenerator::animals = {
    "Alpaca", "Bat",      "Bear",    "Cat",    "Cheetah", "Chipmunk", "Dog",      "Elephant",
    "Fox",    "Frog",     "Giraffe", "Goat",   "Hamster", "Hedgehog", "Kangaroo", "Kitten",
    "Koala",  "Lemur",    "Lion",    "Llama",  "Monkey",  "Octopus",  "Otter",    "Owl",
    "Panda",  "Penguin",  "Pig",     "Pug",    "Puppy",   "Rabbit",   "Raccoon",  "Rat",
    "Sloth",  "Squirrel", "Tapir",   "Turtle", "Wombat"};

std::string UsernameGenerator::UserName(Random& random) {
    // Picks the table first and the word second, so the odds between the two kinds stay even
    // although the tables differ in length.
    const std::vector<std::string>& first = random.Value() > 0.5 ? adjectives : colors;
    // The table size is passed as the upper bound, so this relies on Range leaving that bound out.
    const std::string& a = first[size_t(random.Range(0, int(first.size())))];
    const std::string& b = animals[size_t(random.Range(0, int(animals.size())))];
    return a + b;
}

// A score below the board's lowest is placed by linear interpolation between that lowest score and
// the lowest of all. With min 1000, globalMin 0, count 10 and globalCount 500, a score of 500
// gives b = 0.5 and place 0.5 * 490 + 10 - 1 = 254. Other scores are looked up among the entries.
std::optional<int> PlaceIndex(const LeaderboardResponse& board, int score,
                              const std::string& username) {
    if (score < board.min) {
        // In doubles: the service's numbers are outside input and may be anything.
        double b = 0;
        // Equal bounds would divide by zero, so b stays 0 for them.
        if (board.min != board.globalMin)
            b = std::clamp((double(score) - board.min) / (double(board.globalMin) - board.min), 0.0,
                           1.0);
        const double place =
            b * (double(board.globalCount) - board.count) + double(board.count) - 1;
        // The clamp comes before the cast because converting an out-of-range double to int is
        // undefined. The upper limit also leaves room for the + 1 that turns a place into a rank,
        // and the lower one turns the -1 of an empty board into 0.
        return int(std::clamp(place, 0.0, 1e9));
    }
    // Score and name must both match, and the first match wins. An older entry of the same player
    // with a different score is therefore not taken for this run.
    for (size_t i = 0; i < board.leaderboard.size(); ++i)
        if (board.leaderboard[i].score == score && board.leaderboard[i].username == username)
            return int(i);
    return std::nullopt;
}

std::vector<LeaderboardRow> LeaderboardRows(const LeaderboardResponse& board, int score,
                                            const std::string& username) {
    const std::optional<int> place = PlaceIndex(board, score, username);
    std::vector<LeaderboardRow> rows;
    for (int i = 0; i < 10; ++i) {
        LeaderboardRow r;
        r.rank = i + 1;
        // Entries past the tenth are left out here, and a short or empty board is filled up with
        // placeholders.
        if (size_t(i) < board.leaderboard.size()) {
            r.username = board.leaderboard[size_t(i)].username;
            r.score = board.leaderboard[size_t(i)].score;
        } else {
            r.username = "---";
        }
        // An empty optional compares unequal to every int, so without a place no row is marked.
        r.mine = place == i;
        rows.push_back(r);
    }
    // Places count from 0 and ranks from 1: place 254 becomes an extra row with rank 255. Place 9
    // is still the tenth row and adds nothing.
    if (place && *place >= 10)
        rows.push_back({*place + 1, username, score, true});
    return rows;
}

std::string LeaderboardJson(const std::vector<LeaderboardRow>& rows) {
    // Created as an array explicitly, so that an empty row list still gives an array.
    json::Json a = json::Json::array();
    for (const LeaderboardRow& r : rows)
        a.push_back(
            {{"rank", r.rank}, {"username", r.username}, {"score", r.score}, {"mine", r.mine}});
    return a.dump();
}

// --- rows

void LeaderboardRowController::Show(const LeaderboardRow& row, bool even) {
    if (bgImage)
        bgImage->color = even ? evenColor : oddColor;
    // One colour serves all three texts, so the player's own row stands out as a whole. Each part
    // may be missing and is then skipped.
    const Color ink = row.mine ? currentEntryTextColor : textColor;
    for (Text* t : {rank, username, score})
        if (t)
            t->color = ink;
    if (rank)
        rank->text = std::to_string(row.rank);
    if (username)
        username->text = row.username;
    if (score)
        score->text = std::to_string(row.score);
}

// --- the board

namespace {

// The row height is also the distance from one row to the next, and it sizes the container in
// BuildBoard; the width is used by BoardLayout too.
constexpr float kRowHeight = 38, kBoardWidth = 300;

// Builds one row hanging from the top centre of the parent, so y runs downwards as a negative
// number. Slot 10 with a gap of 8 lands at -10 * 38 - 8 = -388. The texts start empty and are
// filled by Show.
LeaderboardRowController& MakeRow(RectTransform& parent, int slot, float gap) {
    RectTransform& row = CreateUiObject("Row " + std::to_string(slot), &parent);
    row.anchorMin = row.anchorMax = {0.5f, 1};
    row.pivot = {0.5f, 1};
    row.anchoredPosition = {0, -float(slot) * kRowHeight - gap};
    row.sizeDelta = {kBoardWidth - 24, kRowHeight - 2};
    // The component is added before the cells because they take their first colour from it.
    auto& c = row.gameObject().AddComponent<LeaderboardRowController>();
    c.bgImage = &row.gameObject().AddComponent<Image>();
    c.bgImage->cornerRadius = 8;
    c.bgImage->raycastTarget = false;
    auto cell = [&](const char* name, float x, float w, TextAnchor a) -> Text& {
        RectTransform& rt = CreateUiObject(name, &row);
        rt.anchorMin = rt.anchorMax = {0, 0.5f};
        rt.pivot = {0, 0.5f};
        rt.anchoredPosition = {x, 0};
        rt.sizeDelta = {w, kRowHeight};
        return Label(rt, "", 17, c.textColor, true, a);
    };
    c.rank = &cell("Rank", 8, 40, TextAnchor::MiddleLeft);
    c.username = &cell("Name", 50, 150, TextAnchor::MiddleLeft);
    c.username->richText = false;  // players' names are shown as typed
    c.score = &cell("Score", 196, 76, TextAnchor::MiddleRight);
    return c;
}

LeaderboardController::Status StatusOf(net::HttpResult r) {
    switch (r) {
        case net::HttpResult::Success:
            return LeaderboardController::Status::Success;
        case net::HttpResult::ConnectionError:
            return LeaderboardController::Status::ConnectionError;
        case net::HttpResult::ProtocolError:
            return LeaderboardController::Status::ProtocolError;
        case net::HttpResult::DataProcessingError:
            return LeaderboardController::Status::DataProcessingError;
    }
    // Reached only by a value outside the cases above, which then counts as a failed connection.
    return LeaderboardController::Status::ConnectionError;
}

// True for an empty string as well. The parameter is unsigned char because isspace is undefined
// for negative values, which the bytes of non-ASCII names can be where char is signed.
bool Blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

}  // namespace

void LeaderboardController::OnEnable() {
    // The panel's start for each end-of-run screen shown.
    const LevelController* level = LevelController::instance;
    // A preview run must not reach the service, so the board switches itself off before anything
    // is submitted.
    if (level && level->mode() == LevelControllerMode::Preview) {
        gameObject().SetActive(false);
        return;
    }
    SubmitScore();
}

// Runs on enabling and again after a name is set, so it reads the score and the name afresh each
// time. Without a level controller it does nothing.
void LeaderboardController::SubmitScore() {
    const LevelController* level = LevelController::instance;
    if (!level)
        return;
    const UserSettingsData& profile = level->profile ? *level->profile : UserSettings::Instance();
    // An override wins over everything, even autopilot; otherwise an autopilot run counts as 0.
    score = scoreOverride ? *scoreOverride : (profile.autopilot ? 0 : level->_score);
    // The name is the player's, not the run's: one set on this board counts at once.
    const std::string name = UserSettings::Instance().creator.value_or("");
    // The last answer is dropped first, so that Await cannot draw an old board or act on an old
    // refusal.
    leaderboardResponse.reset();
    nameTaken = false;
    if (Blank(name)) {
        // Nothing goes out without a name: the board asks for one and submits once it is set.
        AskForName("");
        return;
    }
    // Submit has to start before Await: it sets InProgress, the state Await's loop waits on. The
    // other way round, Await could see the earlier status and finish at once.
    StartRoutine(Submit({level->levelInfo.UniqueId(), name, score}));
    StartRoutine(Await());
}

void LeaderboardController::AskForName(const std::string& taken) {
    submittingScore = Status::Idle;
    if (progressIndicator)
        progressIndicator->SetActive(false);
    if (error)
        error->SetActive(false);
    // Without a name panel the board stays idle, with its progress and error looks already hidden.
    if (!namePanel)
        return;
    namePanel->SetActive(true);
    LevelService::Instance().Shell().Report("show_username", {});
    // A refused name is handed on so that the entry can mention it. For a player who simply has no
    // name, `taken` is empty and the entry fills itself in Start.
    if (auto* entry = namePanel->GetComponent<UsernameController>(); entry && !taken.empty())
        entry->AskAgain(taken);
    // The event is static and shared by all boards, so a board listens only while it is waiting
    // for a name. The subscription is dropped before submitting because SubmitScore may come back
    // here and store a new one in nameSet_.
    nameSet_ = UsernameController::onUsernameChange.Subscribe([this](const std::string&) {
        nameSet_.Reset();
        SubmitScore();
    });
}

// Sends the score and stores the answer in the fields that Await reads.
Routine LeaderboardController::Submit(ScoreInfo info) {
    submittingScore = Status::InProgress;
    Task<ScoreResult> sent = LevelService::Instance().SubmitScore(std::move(info));
    ScoreResult r = co_await sent;
    leaderboardResponse = r.board;
    nameTaken = r.nameTaken;
    // Set last, because leaving InProgress is what lets Await go on; the board and nameTaken must
    // be in place by then.
    submittingScore = StatusOf(r.outcome);
}

// Shows the progress look while Submit is under way, then picks one of three endings: the name
// entry, the board or the error.
Routine LeaderboardController::Await() {
    if (error)
        error->SetActive(false);
    if (progressIndicator)
        progressIndicator->SetActive(true);
    while (submittingScore == Status::InProgress) {
        WaitSeconds poll{kPollSeconds};
        co_await poll;
    }
    if (progressIndicator)
        progressIndicator->SetActive(false);
    // Checked before the status, so a refused name leads to the name entry whatever the outcome
    // says. A success that brought no board falls through to the error look.
    if (nameTaken)
        AskForName(UserSettings::Instance().creator.value_or(""));
    else if (submittingScore == Status::Success && leaderboardResponse)
        RenderLeaderboard();
    else if (error)
        error->SetActive(true);
}

void LeaderboardController::RenderLeaderboard() {
    const std::string name = UserSettings::Instance().creator.value_or("");
    rows = LeaderboardRows(leaderboardResponse.value_or(LeaderboardResponse{}), score, name);
    // The old row objects go before new ones are made, and the list is cleared so that no pointer
    // to a destroyed row remains.
    for (LeaderboardRowController* r : rowControllers)
        engine().Destroy(r->gameObject());
    rowControllers.clear();
    // Without a container nothing is drawn, but `rows` already holds the new content.
    if (!container)
        return;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The player's own row beyond the ten sits under them, a little apart.
        LeaderboardRowController& row = MakeRow(*container, int(i), i >= 10 ? 8.f : 0.f);
        row.Show(rows[i], i >= 10 || i % 2 == 0);
        rowControllers.push_back(&row);
    }
}

// --- names

void UsernameController::Start() {
    // Set before filling, so that later calls of AskAgain refresh the entry themselves.
    started_ = true;
    Fill();
}

// AskForName calls this right after activating the panel, possibly before Start has run. In that
// case the name is only noted, and Start fills the entry with it.
void UsernameController::AskAgain(const std::string& name) {
    takenName = name;
    if (started_)
        Fill();
}

void UsernameController::Fill() {
    const std::optional<std::string>& name = UserSettings::Instance().creator;
    // The stored name is offered again only if it is set, not blank and not the refused one. The
    // order matters: `!name` guards the dereferences after it.
    const bool fresh = !name || Blank(*name) || *name == takenName;
    if (prompt)
        prompt->text = takenName.empty() ? kAskPrompt : FormatMessage(kTakenPrompt, takenName);
    if (refresh)
        refresh->gameObject().SetActive(fresh);
    // A suggestion only goes into the field; the settings keep their old value until SetUsername
    // runs.
    if (fresh)
        RefreshUsername();
    else if (usernameField)
        usernameField->SetTextWithoutNotify(*name);
}

void UsernameController::RefreshUsername() {
    if (!usernameField)
        return;
    Random& random = engine().random();
    // The range starts at 100, so the number has three digits.
    usernameField->SetText(UsernameGenerator::UserName(random) +
                           std::to_string(random.Range(100, 999)));
}

// Takes the name from the field, checks it and publishes it. A refused input leaves the panel open
// and the settings untouched.
void UsernameController::SetUsername() {
    std::string name = usernameField ? usernameField->text() : std::string();
    const size_t a = name.find_first_not_of(" \t\r\n");
    const size_t b = name.find_last_not_of(" \t\r\n");
    // Cuts white space at the ends only: "  Bo Li " has a = 2 and b = 6, which gives the 5
    // characters "Bo Li". For input that is all white space a is npos, and the name becomes empty.
    name = a == std::string::npos ? std::string() : name.substr(a, b - a + 1);
    if (name.empty()) {
        ShowMessage(kEmptyMessage);
        return;
    }
    // The same name would be refused again, so it is stopped here without asking the service. The
    // comparison is exact, including case.
    if (name == takenName) {
        ShowMessage(kTakenMessage);
        return;
    }
    takenName.clear();
    UserSettings& profile = UserSettings::Instance();
    // Stored and saved before the event is raised, because the listening board reads the name from
    // the settings and not from the event's argument.
    profile.creator = name;
    profile.Save();
    LevelService::Instance().Shell().Report("set_username", {});
    if (onUsernameChange.Count() > 0)
        onUsernameChange.Invoke(name);
    if (parentPanel)
        parentPanel->SetActive(false);
}

}  // namespace zv

namespace zv {
namespace {

using online_ui::kAccent;
using online_ui::kInk;
using online_ui::kMuted;

// Positions are measured from the top centre of the parent, so a y further down is more negative.
RectTransform& Place(const std::string& name, RectTransform& parent, Vec2 pos, Vec2 size) {
    return online_ui::Anchored(name, parent, {0.5f, 1}, pos, size);
}

Button& BoardButton(const std::string& name, RectTransform& parent, Vec2 pos, Vec2 size,
                    const std::string& caption) {
    return online_ui::CaptionButton(Place(name, parent, pos, size), caption, kAccent,
                                    Color::White(), 18, size.y / 2);
}

// The result card and the board side by side as one group, centred, scaled down together
// when the window is narrower than both.
class BoardLayout : public Component {
  public:
    static constexpr float kGap = 24;
    RectTransform* screen = nullptr;
    RectTransform* resultCard = nullptr;
    RectTransform* board = nullptr;

  protected:
    void LateUpdate() override {
        // Idle until all three parts are known, which includes a screen where no result card was
        // found.
        if (!screen || !resultCard || !board)
            return;
        const float cardWidth = resultCard->sizeDelta.x;
        const float total = cardWidth + kGap + kBoardWidth;
        // Keeps a margin of kGap on both sides and never enlarges. A card 400 wide makes the total
        // 400 + 24 + 300 = 724; on a screen 410 wide s is 362 / 724 = 0.5.
        const float s = std::min(1.f, (screen->rect().width - 2 * kGap) / total);
        // The offsets are scaled along with the parts, so the gap shrinks in proportion. For the
        // same card at full size the offsets are -162 and 212; at s = 0.5 they are -81 and 106.
        resultCard->anchoredPosition.x = (cardWidth - total) / 2 * s;
        resultCard->transform().localScale = Vec3(s);
        board->anchoredPosition.x = (total - kBoardWidth) / 2 * s;
        board->transform().localScale = Vec3(s);
    }
};

LeaderboardController& BuildBoard(RectTransform& screen) {
    RectTransform& card = CreateUiObject("Leaderboard", &screen);
    card.anchorMin = card.anchorMax = {0.5f, 0.5f};
    card.pivot = {0.5f, 0.5f};
    card.sizeDelta = {kBoardWidth, 560};
    auto& layout = screen.gameObject().AddComponent<BoardLayout>();
    layout.screen = &screen;
    layout.board = &card;
    // The result card is found by its object name, so renaming it where the screen is built would
    // leave the layout idle.
    for (Transform* child : screen.transform().children())
        if (child->gameObject().name == "Card")
            layout.resultCard = &RectTransform::Of(child->gameObject());
    Image& face = card.gameObject().AddComponent<Image>();
    face.color = Color::White();
    face.cornerRadius = 24;
    auto& board = card.gameObject().AddComponent<LeaderboardController>();
    // Holds the button and field subscriptions on the card itself, next to the objects they serve.
    auto& bindings = card.gameObject().AddComponent<online_ui::Bindings>();

    Label(Place("Title", card, {0, -14}, {kBoardWidth, 36}), "LEADERBOARD", 20, kMuted, true);
    // Room for eleven rows and the gap above the last: 11 * 38 + 8 = 426.
    board.container = &Place("Rows", card, {0, -56}, {kBoardWidth, 11 * kRowHeight + 8});
    RectTransform& progress = Place("Progress", card, {0, -230}, {kBoardWidth - 24, 40});
    Label(progress, "Loading...", 18, kMuted, false);
    board.progressIndicator = &progress.gameObject();
    RectTransform& error = Place("Error", card, {0, -210}, {kBoardWidth - 32, 90});
    Label(error, "The leaderboard cannot be reached.\nYour result is kept.", 17, kInk, false);
    board.error = &error.gameObject();
    error.gameObject().SetActive(false);

    // The name entry for a player who has none yet.
    RectTransform& names = Place("Name Entry", card, {0, -150}, {kBoardWidth, 240});
    Text& ask = Label(Place("Ask", names, {0, 0}, {kBoardWidth - 24, 50}),
                      UsernameController::kAskPrompt, 17, kInk, true);
    // Moved 26 to the left of centre to make room for the refresh button, which sits at the same
    // height at x = (300 - 48) / 2 - 12 = 114.
    RectTransform& field = Place("Name Field", names, {-26, -64}, {kBoardWidth - 96, 48});
    Image& fieldFace = field.gameObject().AddComponent<Image>();
    fieldFace.color = Color::FromHex("#EEF0F8");
    fieldFace.cornerRadius = 12;
    RectTransform& fieldText = CreateUiObject("Text", &field);
    fieldText.Stretch();
    // Applied after Stretch, where a negative size means narrower than the parent: the text is 20
    // narrower than its field.
    fieldText.sizeDelta = {-20, 0};
    InputField& input = field.gameObject().AddComponent<InputField>();
    input.textComponent = &Label(fieldText, "", 18, kInk, true, TextAnchor::MiddleLeft);
    // Leaves room for the longest suggestion: "Adventurous" with an eight-letter animal and three
    // digits is 22 characters. Longer words in the tables must keep within this.
    input.characterLimit = 24;
    auto& entry = names.gameObject().AddComponent<UsernameController>();
    entry.usernameField = &input;
    entry.parentPanel = &names.gameObject();
    entry.prompt = &ask;
    // The prompt can contain a refused name, which must appear as plain text and not be read as
    // markup.
    ask.richText = false;
    entry.refresh =
        &BoardButton("Refresh", names, {(kBoardWidth - 48) / 2 - 12, -64}, {48, 48}, "\uf021");
    Button& ok = BoardButton("Set Name", names, {0, -130}, {160, 52}, "OK");
    UsernameController* e = &entry;
    bindings.bag += entry.refresh->onClick.Subscribe([e] { e->RefreshUsername(); });
    bindings.bag += ok.onClick.Subscribe([e] { e->SetUsername(); });
    // Submitting from the field does the same as pressing OK.
    bindings.bag += input.onSubmit.Subscribe([e](const std::string&) { e->SetUsername(); });
    board.namePanel = &names.gameObject();
    // Hidden from the start; AskForName opens it when a name is needed.
    names.gameObject().SetActive(false);
    return board;
}

}  // namespace

void AttachLeaderboards(PlayHud& hud) {
    // A HUD may lack some of these screens, and those are skipped. A screen that already carries a
    // board is left alone, so calling this twice does not add a second one.
    for (ScoreScreenController* screen : {hud.loseResult, hud.winResult, hud.endResult})
        if (screen && !screen->gameObject().GetComponentInChildren<LeaderboardController>(true))
            BuildBoard(RectTransform::Of(screen->gameObject()));
}

}  // namespace zv
