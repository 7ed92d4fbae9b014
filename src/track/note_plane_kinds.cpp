/*
 * Gives the worlds and modes their own tiles by overriding how a plane is set up, measured and
 * judged. Initialize undoes what the previous note left behind (colours, tweens, hidden parts,
 * flags) before it places the collectibles, since the same object serves many notes. OnReadNote
 * then works from GetDiff, which the vertical and wall planes redefine, and its result goes back
 * to the caller. Wall, piano and final-stage planes also react to contacts, taps or the
 * character's progress, and report to the level through PlaneContext. Materials are copied once
 * for a plane or shape, then recoloured for later notes.
 */
#include "track/note_plane_kinds.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/engine/particles.h"
#include "platform/physics/physics.h"
#include "platform/tween/tween.h"
#include "platform/ui/graphic.h"

namespace zv {

namespace {

Color Toward(Color a, Color b, float t) {
    return Color::Lerp(a, b, t);
}

void SetColor(MeshRenderer* mesh, Color c) {
    // Paints the material in place, so other meshes that share it change too.
    if (mesh && mesh->sharedMaterial)
        mesh->sharedMaterial->color = c;
}

// A copy of the mesh's current material, made once and kept on the mesh.
MaterialPtr& OwnCopy(MaterialPtr& slot, MeshRenderer* mesh, const MaterialPtr& fallback) {
    if (!slot) {
        // The mesh's current material is preferred, which lets a template keep its own look, such
        // as the opacity of glass.
        const MaterialPtr& source = mesh && mesh->sharedMaterial ? mesh->sharedMaterial : fallback;
        slot = source ? source->Clone() : std::make_shared<Material>();
    }
    // Done on every call, so the copy returns to the mesh even if another material was put there
    // meanwhile.
    if (mesh)
        mesh->sharedMaterial = slot;
    return slot;
}

}  // namespace

// ---------------------------------------------------------------- single

void SingleNotePlane::Initialize() {
    NameAfterIndex();
    BaseInitialize();
    // BaseInitialize has stopped the previous note's fade by now, so the new colour holds.
    OwnMaterial(ctx().assets.noteMaterial).color = ctx().GetNoteColor(noteEvent);
}

// ---------------------------------------------------------------- double (option gate)

void DoubleNotePlane::Initialize() {
    NameAfterIndex();
    PlaneContext& c = ctx();
    const LevelTuning& tu = c.tuning();
    // Kept until the landing, so the operation applied is the one shown on the sign.
    operations = c.GateOperations(noteEvent);
    // Both halves start from the gate colour; the right one has its own copy to flash alone.
    OwnMaterial(c.assets.noteMaterial).color = kGateColor;
    if (!secondMaterial)
        secondMaterial = material->Clone();
    secondMaterial->color = kGateColor;
    if (left.mesh)
        left.mesh->sharedMaterial = material;
    if (right.mesh)
        right.mesh->sharedMaterial = secondMaterial;

    // With width 1, playableWidth 6 and gutterY 0.1, s is 3.95 and x is 2.025. The halves then
    // reach from 0.05 to 4 on either side, leaving a gap of 0.1 in the middle.
    float s = tu.width + tu.playableWidth / 2 - tu.gutterY / 2;
    float x = s / 2 + tu.gutterY / 2;
    // Does for one half what BaseInitialize does for a single tile, and also fills in its sign.
    // The tweens are stopped here because a chosen half may still be fading.
    auto place = [&](GateHalf& half, float sideX, const Operation& op) {
        if (half.mesh) {
            Transform& t = half.mesh->transform();
            t.localScale = Vec3(s, 3, length);
            t.localPosition = Vec3(sideX, -0.07f, zOffset);
            ShowMesh(half.mesh, true);
            StopTweens(*half.mesh);
        }
        if (half.sign) {
            half.sign->transform().localPosition = Vec3(sideX, 1.6f, zOffset);
            half.sign->SetActive(true);
        }
        if (half.amount)
            half.amount->text = OperationAmountText(op.amount);
        if (half.icon) {
            size_t k = size_t(op.type);
            const auto& sprites = c.assets.operationSprites;
            // A type beyond the end of the sprite list gets an empty name instead of an
            // out-of-range read.
            half.icon->sprite = k < sprites.size() ? sprites[k] : std::string();
        }
        Color back =
            IsPositive(op.type) ? c.assets.positiveOperationColor : c.assets.negativeOperationColor;
        SetColor(half.board, back);
    };
    place(left, -x, operations.first);
    place(right, x, operations.second);
    InitializeCollectibles();
}

NoteReadCallback DoubleNotePlane::OnReadNote() {
    // Exactly on the centre line counts as the right half.
    bool leftSide = GetDiff() < 0;
    // A gate has no miss: the sign of the difference picks the half, and the distance is not
    // judged.
    GateHalf& half = leftSide ? left : right;
    // The halves have separate materials, so this fade leaves the other one as it is.
    if (half.mesh)
        PlayWithMeshRenderer(true, *half.mesh);
    ctx().OnChooseOperation(leftSide ? operations.first : operations.second);
    // The sign of the chosen half disappears; Initialize shows it again for the next gate.
    if (half.sign)
        half.sign->SetActive(false);
    return {true, true};
}

// ---------------------------------------------------------------- triple (glass panes)

GameObject* ChainForearm(NotePlane& plane, const Prefab& jointTemplate, bool rightSide, Vec3 at,
                         Quat rotation, Transform* parent) {
    if (!jointTemplate || !plane.context)
        return nullptr;
    // The forearm on the far side from the pane reaches across to it.
    Rigidbody* bone = plane.context->CharacterBone(rightSide ? TripleNotePlane::kLeftForearm
                                                             : TripleNotePlane::kRightForearm);
    GameObject& j = jointTemplate(plane.engine(), nullptr);
    // The pose is given in world space, so it is set before the joint gets a parent.
    j.transform().SetPosition(at);
    j.transform().SetRotation(rotation);
    if (parent)
        j.transform().SetParent(parent, true);
    if (auto* joint = j.GetComponent<Joint>())
        joint->SetConnectedBody(bone);
    plane.context->SetFailJoint(j);
    return &j;
}

namespace {
// A miss that ends the run (or comes while the character already blinks) chains the
// forearm on the missed side to the plane's edge, so the fall swings from it.
void ChainOnFatalMiss(NotePlane& plane, const Prefab& jointTemplate, float diff, float goodWidth) {
    PlaneContext* c = plane.context;
    // Both a life-ending miss and one during the error state qualify, unless cat mode is on.
    if (!c || !(c->ShouldDieImmediately() || c->CharacterErrorState()) || c->CatMode())
        return;
    bool leftSide = diff < 0;
    Vec3 p = plane.transform().position();
    // With the plane at x = 0 and goodWidth 2, the joint hangs at x = -1.89 or 1.89, just inside
    // the catch width.
    Vec3 at(p.x + (leftSide ? -1.f : 1.f) * (goodWidth - 0.11f), 0, p.z);
    // A miss on the left passes false for rightSide, and ChainForearm then takes the right
    // forearm.
    ChainForearm(plane, jointTemplate, !leftSide, at,
                 leftSide ? Euler(0, 180, 0) : Euler(0, -90, 0), nullptr);
}
}  // namespace

void TripleNotePlane::Initialize() {
    NameAfterIndex();
    noteOffset = 0;
    // The shards belong to the previous note; HandleSideCollisionEnter adds them and this is where
    // they are removed.
    for (GameObject* g : glass_)
        engine().Destroy(*g);
    glass_.clear();
    joint_ = nullptr;
    PlaneContext& c = ctx();
    OwnMaterial(c.assets.noteMaterial);
    OwnCopy(leftMaterial_, leftPane, c.assets.noteMaterial);
    OwnCopy(rightMaterial_, rightPane, c.assets.noteMaterial);
    for (MeshRenderer* m : {mr, leftPane, rightPane}) {
        if (!m)
            continue;
        // A pane that was shattered for the last note was deactivated, so it has to be switched on
        // again.
        ShowMesh(m, true);
        StopTweens(*m);
        Transform& t = m->transform();
        // The x scale and x position are left alone: the template's side-by-side layout of centre
        // and panes depends on them.
        t.localScale.y = 3;
        t.localScale.z = length;
        t.localPosition.y = -0.07f;
        t.localPosition.z = zOffset;
    }
    Color centre = c.GetNoteColor(noteEvent);
    material->color = centre;
    // The panes keep their own opacity: they are glass.
    Color pane = Toward(centre, c.assets.passiveNoteColor, 0.25f);
    // The copy's own alpha is read back and reused, so repeated initialisations do not change the
    // opacity.
    leftMaterial_->color = pane.WithAlpha(leftMaterial_->color.a);
    rightMaterial_->color = pane.WithAlpha(rightMaterial_->color.a);
    InitializeCollectibles();
}

NoteReadCallback TripleNotePlane::OnReadNote() {
    float diff = GetDiff();
    float a = std::fabs(diff);
    bool leftSide = diff < 0;
    if (a < perfectWidth) {
        if (mr)
            PlayWithMeshRenderer(true, *mr);
        PlayHaptics(os::HapticPreset::HeavyImpact);
        return {true, true};
    }
    // Exactly goodWidth still counts as a landing here, unlike in the base plane.
    if (a <= goodWidth) {
        PlayHaptics(os::HapticPreset::SoftImpact);
        // A side landing fades the pane that was stepped on, not the centre tile.
        if (MeshRenderer* pane = leftSide ? leftPane : rightPane)
            PlayWithMeshRenderer(false, *pane);
        return {true, false};
    }
    PlaneContext& c = ctx();
    MeshRenderer* pane = leftSide ? leftPane : rightPane;
    if ((c.ShouldDieImmediately() || c.CharacterErrorState()) && !c.CatMode() && pane) {
        Bounds b = pane->worldBounds();
        // The outer top corner at the pane's near end, moved 0.01 outwards so that the joint
        // starts clear of the glass.
        Vec3 at(leftSide ? b.min().x - 0.01f : b.max().x + 0.01f, b.max().y, b.min().z);
        Quat turn = leftSide ? Euler(0, 180, 0) : Euler(0, -90, 0);
        joint_ = ChainForearm(*this, jointTemplate, !leftSide, at, turn, &pane->transform());
    }
    // A miss here plays neither the wrong note nor haptics; the result alone tells the caller.
    return {false, false};
}

void TripleNotePlane::HandleSideCollisionEnter(GameObject& pane) {
    // The pane is deactivated on its first contact, so further contacts do not shatter it again.
    if (!pane.activeInHierarchy())
        return;
    Transform& t = pane.transform();
    // Position and scale are read first because the shards must appear exactly where the pane
    // stood.
    Vec3 at = t.position();
    Vec3 scale = t.lossyScale();
    pane.SetActive(false);
    if (!fracturedGlass)
        return;
    GameObject& glass = fracturedGlass(engine(), &transform());
    glass.transform().SetPosition(at);
    // The pane's world scale becomes a local scale under this plane, which matches as long as the
    // plane itself is unscaled.
    glass.transform().localScale = scale;
    glass_.push_back(&glass);
    Random& rnd = engine().random();
    MaterialPtr error = ctx().assets.paneErrorMaterial;
    for (MeshRenderer* piece : glass.GetComponentsInChildren<MeshRenderer>(true)) {
        if (error)
            piece->sharedMaterial = error;
        // A small random height for each piece breaks up the flat surface.
        piece->transform().localPosition.y += rnd.Range(-0.05f, 0.05f);
    }
}

// ---------------------------------------------------------------- shapes

void MultiNotePlane::Initialize() {
    NameAfterNote();
    // The old shape is hidden before the draw, since the next one may be different.
    if (current_)
        current_->gameObject().SetActive(false);
    // The result is used as an index, so it has to stay below the number of shapes; an empty list
    // leaves the plane without a shape.
    current_ =
        shapes.empty() ? nullptr : shapes[size_t(engine().random().Range(0, int(shapes.size())))];
    if (current_) {
        Transform& t = current_->transform();
        t.localPosition = Vec3(0, 0, zOffset);
        current_->gameObject().SetActive(true);
        if (MeshRenderer* m = current_->shape) {
            // The copy is stored per shape, so a shape drawn again later finds its own material.
            MaterialPtr& own = materials_[current_];
            OwnCopy(own, m, ctx().assets.noteMaterial);
            // Undoes the tint that the last landing's fade left on this shape.
            own->color = Color::White();
            StopTweens(*m);
            // The shared code works on mr, so it must point at the shape now in use.
            mr = m;
        }
        // A playableSize of 1.5 gives a perfect width of 0.45 and a catch width of 1.5.
        perfectWidth = 0.3f * current_->playableSize;
        goodWidth = current_->playableSize;
    }
    // BaseInitialize is skipped, so the note's length does not stretch the shape.
    InitializeCollectibles();
}

NoteReadCallback MultiNotePlane::OnReadNote() {
    float diff = GetDiff();
    float a = std::fabs(diff);
    if (a < goodWidth) {
        if (current_ && current_->shape) {
            MeshRenderer& m = *current_->shape;
            Color c = m.sharedMaterial ? m.sharedMaterial->color : Color::White();
            // A catch looks the same whether perfect or good; the difference is in the returned
            // flag alone.
            Play(m.transform().position(), m.transform().lossyScale(), c, true);
            FadeMesh(true, m);
        }
        PlayHaptics(os::HapticPreset::HeavyImpact);
        return {true, a < perfectWidth};
    }
    // The joint may be needed at this moment, because the caller acts on the miss after this
    // returns.
    ChainOnFatalMiss(*this, jointTemplate, diff, goodWidth);
    return {false, false};
}

void BlockNotePlane::Initialize() {
    NameAfterNote();
    if (current_)
        current_->gameObject().SetActive(false);
    current_ =
        shapes.empty() ? nullptr : shapes[size_t(engine().random().Range(0, int(shapes.size())))];
    if (current_) {
        current_->transform().localPosition = Vec3(0, 0, zOffset);
        current_->gameObject().SetActive(true);
        // Two materials per shape: one shared by its tiles and one by its outlines, so a landing
        // can fade the tiles and leave the outlines.
        auto& [tiles, outlines] = materials_[current_];
        MaterialPtr source = !current_->planes.empty() && current_->planes[0]->sharedMaterial
                                 ? current_->planes[0]->sharedMaterial
                                 : ctx().assets.noteMaterial;
        if (!tiles)
            tiles = source ? source->Clone() : std::make_shared<Material>();
        // Cloned from the tiles' copy, so both have the same look apart from the colour set below.
        if (!outlines)
            outlines = tiles->Clone();
        Color c = ctx().GetNoteColor(noteEvent);
        tiles->color = c;
        float h, s, v;
        c.ToHSV(h, s, v);
        // The outlines keep the note's hue and saturation at a brightness of 0.3.
        outlines->color = Color::FromHSV(h, s, 0.3f, c.a);
        for (MeshRenderer* m : current_->planes) {
            m->sharedMaterial = tiles;
            StopTweens(*m);
        }
        for (MeshRenderer* m : current_->outlines)
            m->sharedMaterial = outlines;
        // The first tile stands in for the whole shape; its material is the one the others use.
        if (!current_->planes.empty())
            mr = current_->planes[0];
        perfectWidth = 0.3f * current_->playableSize;
        goodWidth = current_->playableSize;
    }
    InitializeCollectibles();
}

NoteReadCallback BlockNotePlane::OnReadNote() {
    float diff = GetDiff();
    float a = std::fabs(diff);
    if (a < goodWidth) {
        if (current_ && !current_->planes.empty()) {
            MeshRenderer& first = *current_->planes[0];
            Color c = first.sharedMaterial ? first.sharedMaterial->color : Color::White();
            // The burst comes from the middle of the plane, while its size is that of a single
            // tile.
            Play(transform().position() + Vec3(0, 0, zOffset), first.transform().lossyScale(), c,
                 true);
            // The tiles share one material: one fade colours them all.
            FadeMesh(true, first);
        }
        PlayHaptics(os::HapticPreset::HeavyImpact);
        return {true, a < perfectWidth};
    }
    ChainOnFatalMiss(*this, jointTemplate, diff, goodWidth);
    return {false, false};
}

void TrainNotePlane::Initialize() {
    NameAfterIndex();
    // Shapes here are whole objects with their own looks, so they are switched on and off and not
    // recoloured.
    if (current_)
        current_->SetActive(false);
    current_ =
        shapes.empty() ? nullptr : shapes[size_t(engine().random().Range(0, int(shapes.size())))];
    if (current_)
        current_->SetActive(true);
    // Neither length nor zOffset is applied, so the tile keeps the size and place of its template.
    ShowMesh(mr, true);
    InitializeCollectibles();
}

NoteReadCallback TrainNotePlane::OnReadNote() {
    float diff = GetDiff();
    float a = std::fabs(diff);
    if (a < goodWidth) {
        bool perfect = a < perfectWidth;
        Vec3 scale = mr ? mr->transform().lossyScale() : Vec3(1);
        Color c = mr && mr->sharedMaterial ? mr->sharedMaterial->color : Color::White();
        // The tile itself is not faded or moved: feedback is the particles and the haptics.
        Play(transform().position(), scale, c, perfect);
        PlayHaptics(perfect ? os::HapticPreset::HeavyImpact : os::HapticPreset::SoftImpact);
        return {true, perfect};
    }
    PlayMissSound(diff);
    PlaneContext& ctxRef = ctx();
    if (ctxRef.ShouldDieImmediately() || ctxRef.CharacterErrorState())
        if (Rigidbody* body = ctxRef.CharacterBody())
            body->SetVelocity(Vec3(0, 0, ctxRef.effectiveUnitsPerTick() * 500));
    return {false, false};
}

// ---------------------------------------------------------------- vertical worlds

void VerticalCubePlane::Initialize() {
    NameAfterIndex();
    if (mr) {
        // Only the depth follows the note; the tile's place within the plane comes from the
        // template.
        mr->transform().localScale.z = length;
        OwnMaterial(mr->sharedMaterial ? mr->sharedMaterial : ctx().assets.noteMaterial);
        StopTweens(*mr);
        ShowMesh(mr, true);
    }
    if (material)
        material->color = ctx().GetNoteColor(noteEvent);
    InitializeCollectibles();
}

void VerticalCubePlane::InitializeDiamonds() {
    // Collectibles sit one unit to the side in x, because in this world the height is what the
    // player is judged on.
    Vec3 at = transform().position() + Vec3(1, 0, 0);
    Random& rnd = engine().random();
    for (int i = 0; i < numberOfDiamonds; ++i) {
        // Drawn separately for each diamond: about one in ten comes from the other pool.
        ObjectPool* pool = rnd.Value() < 0.1 ? ctx().assets.diamond10x : ctx().assets.diamond;
        if (GameObject* d = TakeCollectible(pool, at))
            diamondObjects.push_back({d, d->lifetime()});
    }
}

void VerticalCubePlane::InitializeStar() {
    TakeStar(transform().position() + Vec3(1, 0, 0), Euler(-90, 0, 0));
}

float VerticalCubePlane::GetDiff() {
    // The judged axis is y: a negative value means the character is below the plane.
    return ctx().CharacterPosition().y - transform().position().y;
}

NoteReadCallback VerticalCubePlane::OnReadNote() {
    float diff = GetDiff();
    // There is one catch width and no good tier, so each landing within it is perfect.
    if (std::fabs(diff) < goodWidth) {
        if (mr) {
            // The fade runs first and sets the perfect colour at once, so the particles below take
            // that colour and not the note's.
            FadeMesh(true, *mr);
            Color c = mr->sharedMaterial ? mr->sharedMaterial->color : Color::White();
            Play(mr->transform().position(), mr->transform().lossyScale(), c, true);
        }
        PlayHaptics(os::HapticPreset::HeavyImpact);
        return {true, true};
    }
    PlayMissSound(diff);
    PlayMissSound(diff);
    // The red stays until Initialize colours the plane for its next note.
    if (material)
        material->color = Color(1, 0, 0, 1);
    return {false, false};
}

// ---------------------------------------------------------------- zig-zag wall

namespace {
// Half the width of the character's catch box.
constexpr float kRunnerHalfWidth = 0.5f;
}  // namespace

void WallNotePlane::Initialize() {
    NameAfterIndex();
    // Sets the tile's length and places the collectibles; the scale set below then replaces that
    // length.
    BaseInitialize();
    // Must be cleared for each note, or the plane would report its new note as already judged.
    judged_ = false;
    PlaneContext& c = ctx();
    float pw = c.tuning().playableWidth;
    if (mr) {
        mr->transform().localScale.x = pw;
        mr->transform().localScale.z = length + 5;
    }
    OwnMaterial(c.assets.noteMaterial).color = c.GetNoteColor(noteEvent);
    if (wall) {
        // A length of 12 gives a wall of 7 units; a length of 4 is held at the 0.3 minimum.
        float wallLength = std::max(length - 5, 0.3f);
        Transform& t = wall->transform();
        t.localScale.x = pw;
        t.localScale.z = wallLength;
        // The size is relative to the wall's length: for 7 units it is about 0.857, which makes 6
        // units, so the ends do not catch the runner. For the shortest wall the formula goes
        // negative and 0.1 is used.
        if (wallCollider)
            wallCollider->size.z = std::max(1 - 1 / (wallLength + 0.001f), 0.1f);
        // Also clears the full red that HitWall painted.
        OwnCopy(wallMaterial_, wall, c.assets.noteMaterial)->color =
            Toward(c.assets.passiveNoteColor, Color(1, 0, 0, 1), 0.1f);
        t.localPosition.z = zOffset;
        // Read after the local z is set, so that z survives when x is replaced. A plane at x = 3
        // gets its wall at x = -3, which leaves the plane's own side open.
        Vec3 p = t.position();
        p.x = -transform().position().x;
        t.SetPosition(p);
        ShowMesh(wall, true);
    }
}

void WallNotePlane::InitializeDiamonds() {
    Vec3 at = transform().position() + Vec3(0, kCollectibleHeight, 0);
    for (int i = 0; i < numberOfDiamonds; ++i)
        if (GameObject* d = TakeCollectible(ctx().assets.diamond10x, at))
            diamondObjects.push_back({d, d->lifetime()});
}

float WallNotePlane::GetDiff() {
    // Measured from the centre line of the track, not from the plane.
    return ctx().CharacterPosition().x;
}

NoteReadCallback WallNotePlane::OnReadNote() {
    // The wall was touched before the note was due, and HitWall has reported that already.
    if (judged_)
        return {false, false, true};
    // A runner reaching the note on the wall's side runs into it: that is the judgement.
    const float planeX = transform().position().x;
    // Mirrored so that positive means the plane's open side. For a plane at x = 3, a runner at 0.2
    // hits the wall and one at 0.7 passes. A plane at x = 0 skips this test.
    const float side = planeX < 0 ? -GetDiff() : GetDiff();
    if (planeX != 0 && side < kRunnerHalfWidth) {
        HitWall();
        return {false, false, true};
    }
    judged_ = true;
    // Perfect means passing close to the wall: with perfectWidth 1 and a plane at x = 3, a runner
    // at 0.7 is perfect and one at 2 is a plain success.
    bool perfect = std::fabs(GetDiff()) < perfectWidth;
    Vec3 scale = mr ? mr->transform().lossyScale() : Vec3(1);
    Color c = mr && mr->sharedMaterial ? mr->sharedMaterial->color : Color::White();
    Play(ctx().CharacterPosition(), scale, c, perfect);
    if (mr)
        FadeMesh(perfect, *mr);
    PlayHaptics(perfect ? os::HapticPreset::HeavyImpact : os::HapticPreset::SoftImpact);
    return {true, perfect};
}

void WallNotePlane::HandleCollisionEnter(GameObject&) {
    // Contacts after the judgement, such as brushing the wall once the note has passed, change
    // nothing.
    if (!judged_)
        HitWall();
}

void WallNotePlane::HitWall() {
    // Set before the level is told, so that one wall costs the player one error even if contact
    // and note both arrive.
    judged_ = true;
    if (wallMaterial_)
        wallMaterial_->color = Color(1, 0, 0, 1);
    // A second error while the first is still active ends the level; otherwise it counts as one
    // wrong step.
    if (ctx().CharacterErrorState())
        ctx().LoseLevel();
    else
        ctx().OnWrongNoteStepped();
}

// ---------------------------------------------------------------- piano tiles

void PianoTilesNotePlane::Initialize() {
    NameAfterIndex();
    BaseInitialize();
    // Both flags block taps and Update, so a reused tile would stay dead if they were not cleared.
    clicked = false;
    errored = false;
    OwnMaterial(ctx().assets.noteMaterial).color = ctx().GetNoteColor(noteEvent);
    if (mr)
        mr->sharedMaterial = material;  // a tile that erred showed the error material
    if (tapBox && mr) {
        float z = mr->transform().localScale.z;
        // Short tiles are hard to hit: their tap box reaches further.
        tapBox->size = z < 3 ? Vec3(1.1f, 1, 3 / (z + 0.001f)) : Vec3(1);
    }
}

void PianoTilesNotePlane::HandlePointerClick(Vec3 worldPoint) {
    if (clicked || errored)
        return;
    PlaneContext& c = ctx();
    // Early and late taps are measured alike. A tap outside the window is still a success, just
    // not a perfect one.
    bool perfect = std::fabs(c.SongTimeMs() - noteEvent.RealTime) < kPerfectMs;
    c.PlaySuccess(perfect);
    Vec3 scale = mr ? mr->transform().lossyScale() : Vec3(1);
    Color col = material ? material->color : Color::White();
    Play(worldPoint, scale, col, perfect);
    if (mr)
        FadeMesh(perfect, *mr);
    PlayHaptics(perfect ? os::HapticPreset::HeavyImpact : os::HapticPreset::SoftImpact);
    clicked = true;
}

void PianoTilesNotePlane::Update() {
    // A tile shown again holds old flags and an old place until LateUpdate has initialised it, so
    // pending tiles are skipped.
    if (clicked || errored || !started || initializePending() || !context)
        return;
    PlaneContext& c = ctx();
    if (!c.PianoTiles() || !c.GameStarted() || c.GameEnded() || !c.SongPlaying())
        return;
    // The far end of the tile, taken from the mesh or worked out from centre and half length
    // without one.
    float end = mr ? mr->worldBounds().max().z : transform().position().z + zOffset + length / 2;
    Vec3 who = c.CharacterPosition();
    // The tile is missed once the character is more than kErrorDistance beyond its far end.
    if (who.z <= end + kErrorDistance)
        return;
    // Set first, so the failure below runs once and not in each following frame.
    errored = true;
    MaterialPtr error = c.assets.paneErrorMaterial;
    // This material is shared by the level, so it is swapped in and not painted; Initialize puts
    // the tile's own back.
    if (mr && error)
        mr->sharedMaterial = error;
    if (ParticleEmitter* glow = c.assets.glowPs) {
        glow->transform().SetPosition(who + Vec3(0, 0.5f, -0.5f));
        glow->startColor = error ? error->color.WithAlpha(1) : Color(1, 0, 0, 1);
        glow->Emit(1);
    }
    PlayHaptics(os::HapticPreset::Failure);
    c.LoseLevel();
    midi::NoteEvent wrong = noteEvent;
    // The wrong note goes up here, as there is no side to a missed tap: with 16, note 60 sounds as
    // 76.
    wrong.Value = std::min(wrong.Value + c.tuning().wrongNoteOffsetMultiplier, 127);
    c.PlayStreamEvent(wrong);
    c.SetActiveRegion(noteEvent.Index);
}

// ---------------------------------------------------------------- flight

void MidAirPlane::Initialize() {
    NameAfterIndex();
    PlaneContext& c = ctx();
    if (mr) {
        OwnMaterial(mr->sharedMaterial ? mr->sharedMaterial : c.assets.noteMaterial);
        StopTweens(*mr);
        Transform& t = mr->transform();
        t.localScale.z = length;
        Vec3 p = transform().position();
        // The tile is centred on the track while the plane itself stays at its side, so the
        // collectibles, placed from the plane, still alternate left and right.
        t.SetPosition(Vec3(0, p.y, p.z + zOffset));
    }
    Color col = c.GetNoteColor(noteEvent).WithAlpha(0.5f);
    if (material)
        material->color = col;
    for (ParticleEmitter* ps : {psParent, psBigNova, psGlow})
        if (ps)
            ps->startColor = col;
    // Planes on the ramps up and down stay invisible and carry nothing.
    bool cruising = std::fabs(transform().position().y - c.tuning().flyHeight) <= 10;
    ShowMesh(mr, cruising);
    if (cruising)
        InitializeCollectibles();
}

void MidAirPlane::InitializeDiamonds() {
    // No height is added: the plane already floats at the character's flying height.
    Vec3 at = transform().position();
    Random& rnd = engine().random();
    for (int i = 0; i < numberOfDiamonds; ++i) {
        // In flight about seven in ten diamonds come from the diamond10x pool.
        ObjectPool* pool = rnd.Value() < 0.7 ? ctx().assets.diamond10x : ctx().assets.diamond;
        if (GameObject* d = TakeCollectible(pool, at))
            diamondObjects.push_back({d, d->lifetime()});
    }
}

NoteReadCallback MidAirPlane::OnReadNote() {
    // The character's position is not compared with the plane's: reading the note in flight is a
    // perfect landing.
    if (mr)
        FadeMesh(true, *mr);
    if (mps)
        mps->Play();
    PlayHaptics(os::HapticPreset::HeavyImpact);
    PlaneContext& c = ctx();
    if (ParticleEmitter* ps = c.assets.notesPs) {
        ps->transform().SetPosition(c.CharacterPosition() + Vec3(0, 0.3f, 0));
        ps->startColor = Color::White();
        ps->Emit(engine().random().Range(3, 5));
    }
    return {true, true};
}

void JumpStartPlane::Initialize() {
    NameAfterIndex();
    BaseInitialize();
    OwnMaterial(mr && mr->sharedMaterial ? mr->sharedMaterial : ctx().assets.noteMaterial).color =
        ctx().GetNoteColor(noteEvent);
    if (jetpackCollectible) {
        Vec3 p = transform().position();
        // MidAirPass puts this plane at an edge, so the jetpack appears across the track: a plane
        // at x = 3 offers it at x = -3.
        jetpackCollectible->transform().SetPosition(Vec3(-p.x, p.y + 0.5f, p.z));
        jetpackCollectible->SetActive(true);
    }
}

void JumpEndPlane::Initialize() {
    NameAfterIndex();
    BaseInitialize();
    OwnMaterial(ctx().assets.noteMaterial).color = ctx().GetNoteColor(noteEvent);
}

// ---------------------------------------------------------------- final stage

void FinalStagePlane::Initialize() {
    gameObject().name = "Finish Note Plane";
    PlaneContext& c = ctx();
    const LevelTuning& tu = c.tuning();
    OwnMaterial(c.assets.noteMaterial).color = color;
    // The previous use may have ended with these switched off by the colourful tile's trigger.
    for (BoxCollider* col : {tileCollider, leftCollider, rightCollider})
        if (col) {
            col->size.y = 1;
            col->SetEnabled(true);
        }
    // With the default tuning w is 0.95, L is 1.95 and H, half the width of the whole row, is
    // 4.425.
    float w = tu.width - tu.gutterY / 2;
    float L = tu.finishNoteLength - tu.gutterZ / 2;
    float H = (tu.playableWidth + 3 * w) / 2;
    float zMid = tu.finishNoteLength / 2;
    if (mr) {
        mr->transform().localScale = Vec3(w, 3, L);
        mr->transform().localPosition = Vec3(offsetX, -0.07f, zMid);
        ShowMesh(mr, true);
        StopTweens(*mr);
    }
    // Lays one plain strip beside the coloured tile. Its texture repeats in proportion to its
    // size, so strips of different widths show the same density.
    auto filler = [&](MeshRenderer* m, MaterialPtr& own, BoxCollider* col, float width, float x) {
        if (!m)
            return;
        Transform& t = m->transform();
        t.localScale = Vec3(width, 3, L);
        t.localPosition = Vec3(x, -0.07f, zMid);
        if (!own)
            own = c.assets.finishMaterial ? c.assets.finishMaterial->Clone()
                                          : std::make_shared<Material>();
        m->sharedMaterial = own;
        own->textureScale = Vec2(2 * width, 2 * L);
        own->textureOffset = Vec2((3 - t.position().x) / 2, 0);
        // A strip without width is hidden, which happens when the coloured tile reaches the end of
        // the row.
        ShowMesh(m, width > 0);
        if (col) {
            // Leaves the trigger 0.9 units narrower than the strip, so its neighbour is not
            // touched by accident: a width of 3.95 gives 0.772, or 3.05 units. Strips narrower
            // than 0.9 get zero.
            float sx = width > 0 ? std::max(0.f, 1 - 0.9f / width) : 0.f;
            float sz = L > 0 ? std::max(0.f, 1 - 0.9f / L) : 0.f;
            col->size = Vec3(sx, col->size.y, sz);
        }
    };
    // With offsetX 0 both strips are 3.95 wide. With offsetX 2 the left one grows to 5.95 and the
    // right one shrinks to 1.95, so the row's total width stays the same.
    float lw = std::max(0.f, H + offsetX - w / 2);
    float rw = std::max(0.f, H - offsetX - w / 2);
    filler(leftFiller, leftMaterial_, leftCollider, lw, lw / 2 - H - tu.gutterY / 2);
    filler(rightFiller, rightMaterial_, rightCollider, rw, tu.gutterY / 2 + H - rw / 2);
}

void FinalStagePlane::HandleColorfulNoteTriggerEnter(Collider&) {
    PlaneContext& c = ctx();
    c.PlayStreamEvent(noteEvent);
    if (mr)
        PlayWithMeshRenderer(true, *mr);
    PlayHaptics(os::HapticPreset::RigidImpact);
    // Once the coloured tile is hit, the strips of the same row must not report a contact as well.
    for (BoxCollider* col : {tileCollider, leftCollider, rightCollider})
        if (col)
            col->SetEnabled(false);
}

void FinalStagePlane::HandleEmptyNoteTriggerEnter(Collider&) {
    // A strip ends the stage with a win; the check keeps further contacts from reporting it again.
    if (!ctx().GameEnded())
        ctx().WinLevel();
}

// ---------------------------------------------------------------- start, finish, background

void StartPlane::Initialize() {
    if (!mr)
        return;
    PlaneContext& c = ctx();
    Material& m = OwnMaterial(mr->sharedMaterial ? mr->sharedMaterial : c.assets.noteMaterial);
    m.textureScale = Vec2(2, -length);
    Transform& t = mr->transform();
    // Must come before the two tweens below are created, as it stops whatever runs on this
    // transform.
    StopTweens(*mr);
    ShowMesh(mr, true);
    // The platform starts with no size, 10 units down, then grows and rises into place within one
    // second. For a playableWidth of 6 it ends 12 wide.
    t.localScale = Vec3(0);
    t.localPosition = Vec3(0, -10, 0);
    float startWidth = 2 * c.tuning().playableWidth;
    tween::Scale(t, Vec3(startWidth, 3, length), 1).SetEase(Ease::OutExpo);
    tween::LocalMove(t, Vec3(0, -0.1f, 0), 1).SetEase(Ease::OutExpo);
}

void FinishPlane::Initialize() {
    if (!mr)
        return;
    PlaneContext& c = ctx();
    float pw = c.tuning().playableWidth;
    Material& m = OwnMaterial(mr->sharedMaterial ? mr->sharedMaterial : c.assets.noteMaterial);
    // The mesh is 2 * pw wide, so the pattern repeats twice per unit in both directions.
    m.textureScale = Vec2(4 * pw, 2 * length);
    mr->transform().localScale = Vec3(2 * pw, 3, length);
    mr->transform().localPosition = Vec3(0, -0.1f, zOffset);
    ShowMesh(mr, true);
}

void BackgroundPlane::Initialize() {
    if (!mr)
        return;
    PlaneContext& c = ctx();
    // This material comes from the context's cache and is shared with other planes of the same
    // pitch, so painting it here would recolour them too.
    material = c.GetBackgroundMaterial(noteEvent);
    mr->sharedMaterial = material;
    const LevelTuning& tu = c.tuning();
    mr->transform().localScale = Vec3(tu.width - tu.gutterY / 2, 3, length);
    mr->transform().localPosition = Vec3(0, -0.07f, -zOffset);
    ShowMesh(mr, true);
}

}  // namespace zv
