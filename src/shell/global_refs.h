// The shared references every scene reaches: the dialog templates and the shared dialogs
// (message, confirmation, loading), the interface sounds, the mode and tutorial tables,
// the online caches and the catalogue assets. One instance lives from the first scene on;
// it is also the game's message dialog.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/enums.h"
#include "core/level_info.h"
#include "core/messages.h"
#include "platform/engine/pool.h"
#include "platform/engine/single_instance.h"
#include "shell/interface_sounds.h"

namespace zv {

class ConfirmController;
class LoadingController;
class MessageController;

struct TutorialItem {
    TutorialType type = TutorialType::FirstPlay;
    std::string name;
    std::string detail;
    std::string videoClip;
};

class GlobalRefs : public SingleInstance<GlobalRefs>, public MessageDialog {
  public:
    // --- dialog templates (the built-in ones unless a scene sets others)
    Prefab loadingBox;
    Prefab messageBox;
    Prefab confirmBox;

    // --- interface sounds
    SoundSource audioSource;
    SoundClip songSelect = interface_sounds::SongSelect();
    SoundClip notEnoughDiamonds = interface_sounds::NotEnoughDiamonds();
    SoundClip spendDiamonds = interface_sounds::SpendDiamonds();
    SoundClip pickDiamond = interface_sounds::PickDiamond();
    SoundClip pickStar = interface_sounds::PickStar();
    SoundClip earnedStarUi = interface_sounds::EarnedStarUi();
    SoundClip multiplyDiamonds = interface_sounds::MultiplyDiamonds();

    // --- tables
    std::vector<LevelModeData> levelModes = DefaultLevelModes();
    std::vector<TutorialItem> tutorials;
    // Shows a tutorial in the in-level tutorial panel, which installs itself here.
    std::function<void(const TutorialItem&)> showTutorialPanel;

    // --- online caches
    std::map<UserListType, std::vector<LevelInfo>> userListCache;
    std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> cachedAudioClips;

    // --- the catalogue assets (kept by the catalogue loader; empty means the shipped ones)
    void SetLevelGroupRefs(std::filesystem::path primary, std::filesystem::path alternate);
    std::filesystem::path LevelGroupRef() const;

    // --- shared dialogs
    void ShowMessage(const std::string& text) override;
    // The dialog shown, for callers that follow it; null when no template works.
    MessageController* OpenMessage(const std::string& text);
    ConfirmController* ShowConfirm(const std::string& message, std::function<void(bool)> onResult);
    LoadingController* ShowLoading();
    // Hides one loading dialog; nothing when none is showing.
    void HideLoading();

    // Plays an interface sound once at the volume its name calls for; names without a
    // sound play nothing.
    void PlayAudio(AudioNames name);

    // The first tutorial of that type, if the table has one, into the tutorial panel.
    bool ShowTutorial(TutorialType type);

    void ClearUserLevels(UserListType type) { userListCache.erase(type); }

    static std::vector<LevelModeData> DefaultLevelModes();

  protected:
    void AwakeInstance() override;
    void OnDestroyInstance() override;
    void Update() override;

  private:
    template <class C>
    C* Open(const Prefab& prefab, const char* what);

    struct Loading {
        LoadingController* dialog;
        std::weak_ptr<int> alive;
    };
    std::vector<Loading> loading_;
};

}  // namespace zv
