/*
 * Answers a world's questions about its level by reading the level controller, its layout and
 * song, and the current player at the moment of the call. Build chooses the world from the level's
 * mode and the player's progress and passes this object in as the host, so the world asks back
 * through these same methods. The methods that depend on the player accept that there may be none
 * yet and then give null or lane 0.
 */
#include "play/level_world.h"

#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "play/cameras.h"
#include "play/level_controller.h"
#include "play/player_controller.h"

namespace zv {

LevelTuning& LevelWorldHost::Tuning() {
    return level_.tuning;
}
NotePositionGetter& LevelWorldHost::PositionGetter() {
    return level_.layout.notePositionGetter;
}
Vec3 LevelWorldHost::DefaultNotePosition(const midi::NoteEvent& note,
                                         const midi::NoteEvent& previous,
                                         const Vec3& previousPosition, float expectedX,
                                         int planeNumber) {
    return level_.layout.GetNotePositionFromPrevious(note, previous, previousPosition, expectedX,
                                                     planeNumber);
}
bool LevelWorldHost::AutoPlay() const {
    return level_.AutoPlay();
}
double LevelWorldHost::SongDurationMs() const {
    // The song is read only once loaded; until then the length is 0, so a caller that divides by
    // it must check first.
    return level_.song.loaded() ? level_.song.song().durationMs : 0;
}
Transform* LevelWorldHost::Projection() {
    // The level's own projection wins; the player's is the fallback, and null means neither
    // exists.
    if (level_.projection)
        return level_.projection;
    PlayerController* p = PlayerController::instance;
    return p ? p->projection : nullptr;
}
Transform* LevelWorldHost::Character() {
    PlayerController* p = PlayerController::instance;
    return p ? &p->transform() : nullptr;
}
int LevelWorldHost::SwipePos() const {
    const PlayerController* p = PlayerController::instance;
    return p ? p->swipePos : 0;
}
void LevelWorldHost::SetSwipePos(int lane) {
    if (PlayerController* p = PlayerController::instance)
        p->swipePos = lane;
}
void LevelWorldHost::UseVerticalCamera() {
    PlayCameras* c = level_.cameras;
    if (!c || !c->cmVerticalControls)
        return;
    // Both slots change together, so whoever takes the win camera later gets the vertical one too.
    c->cmGame = c->cmVerticalControls;
    c->cmWin = c->cmVerticalControls;
}
VirtualCamera* LevelWorldHost::GameCamera() {
    return level_.cameras ? level_.cameras->cmGame : nullptr;
}
void LevelWorldHost::SetBackgroundColor(Color c) {
    level_.backgroundColor = c;
}

void LevelWorldHost::Build() {
    // A profile set on the level replaces the global settings.
    const UserSettingsData& p = level_.profile ? *level_.profile : UserSettings::Instance();
    WorldChoiceInput choice;
    choice.mode = level_.LevelInfoMode();
    choice.activeTheme = p.activeTheme;
    choice.numberOfCompletes = p.numberOfCompletes;
    world = InitializeWorld(level_.engine(), *this, AuthoredWorlds(), choice);
    // A world without an attribute leaves the level's present note gradient in place.
    if (world->attribute)
        level_.noteGradient = world->attribute->noteGradient;
}

}  // namespace zv
