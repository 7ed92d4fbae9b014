#include "shell/house_ad_panel.h"

#include <cmath>
#include <string>

#include "platform/engine/engine.h"
#include "platform/services/ads.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace zv {
namespace {

const Color kAdInk = Color::FromHex("#20243A");
const Color kCard = Color::FromHex("#FFFFFF");
const Color kAdPrimary = Color::FromHex("#FF4F8B");

RectTransform& CenteredBox(const std::string& name, RectTransform& parent, Vec2 pos, Vec2 size) {
    RectTransform& rt = CreateUiObject(name, &parent);
    rt.anchorMin = rt.anchorMax = rt.pivot = Vec2(0.5f);
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return rt;
}

Text& Label(RectTransform& rt, float size, Color color, bool bold) {
    Text& t = rt.gameObject().AddComponent<Text>();
    t.fontSize = size;
    t.color = color;
    t.fontStyle = bold ? FontStyle::Bold : FontStyle::Normal;
    t.alignment = TextAnchor::MiddleCenter;
    t.raycastTarget = false;
    return t;
}

}  // namespace

HouseAdPanel& HouseAdPanel::Create(Engine& engine) {
    Canvas& canvas = CreateCanvas("House Ads", kSortingOrder);
    if (auto* scaler = canvas.gameObject().GetComponent<CanvasScaler>()) {
        scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
        scaler->referenceResolution = {1280, 720};
        scaler->matchWidthOrHeight = 1;
    }
    RectTransform& root = RectTransform::Of(canvas.gameObject());
    auto& self = canvas.gameObject().AddComponent<HouseAdPanel>();

    RectTransform& panel = CreateUiObject("Panel", &root);
    panel.Stretch();
    Image& cover = panel.gameObject().AddComponent<Image>();
    cover.color = kAdInk;
    cover.raycastTarget = true;  // the game behind takes no touches while an ad shows
    self.panel = &panel.gameObject();
    self.title = &Label(CenteredBox("Title", panel, Vec2(0, 60), Vec2(900, 80)), 52, kCard, true);
    self.detail =
        &Label(CenteredBox("Detail", panel, Vec2(0, -10), Vec2(900, 50)), 28, kCard, false);

    RectTransform& close = CenteredBox("Close", panel, Vec2(0, -120), Vec2(240, 72));
    Image& face = close.gameObject().AddComponent<Image>();
    face.color = kAdPrimary;
    face.cornerRadius = 36;
    face.raycastTarget = true;
    Label(CenteredBox("Label", close, Vec2(0), Vec2(240, 72)), 28, kCard, true).text = "CLOSE";
    self.close = &close.gameObject().AddComponent<Button>();
    self.bindings_ +=
        self.close->onClick.Subscribe([] { services::AdMediation::Instance().Close(); });

    panel.gameObject().SetActive(false);
    engine.DontDestroyOnLoad(canvas.gameObject());
    return self;
}

void HouseAdPanel::Update() {
    const services::AdPanel& ad = services::AdMediation::Instance().panel();
    if (panel && panel->activeSelf() != ad.showing)
        panel->SetActive(ad.showing);
    if (!ad.showing)
        return;
    const bool video = ad.format == services::AdFormat::Rewarded;
    if (title)
        title->text = video ? "Rewarded video" : "Advertisement";
    if (detail) {
        if (!video)
            detail->text = "";
        else if (ad.rewarded)
            detail->text = "Reward earned";
        else
            detail->text = "Reward in " + std::to_string(int(std::ceil(ad.secondsLeft))) + " s";
    }
}

}  // namespace zv
