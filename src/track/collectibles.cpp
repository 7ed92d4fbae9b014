/*
 * Picks the notes that carry stars and diamonds, builds the collectible objects in code and runs
 * them through pools. PlaceDiamonds and PlaceStar go through Spawn to PoolFor, which makes a
 * kind's pool on first use and stamps its owner and pool on new objects. A touch leads through
 * OnTriggerEnter to Collect, which tells the owner's sink before the object goes back to its pool.
 * The default meshes and materials are static, so a change to one shows on every object that uses
 * it.
 */
#include "track/collectibles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine/material.h"
#include "platform/engine/mesh.h"
#include "platform/engine/mesh_renderer.h"
#include "track/note_plane.h"

namespace zv {

void CollectibleController::Update() {
    const float step = glm::radians(kTurnDegreesPerSecond * float(engine().time().deltaTime));
    // The step is multiplied on the left, so the turn is about the world's vertical axis: a star
    // that PlaceStar has tilted upright spins like a coin on its edge, where the other order would
    // roll it in its own plane.
    transform().SetRotation(glm::angleAxis(step, Vec3(0, 1, 0)) * transform().rotation());
}

void CollectibleController::OnTriggerEnter(Collider&) {
    Collect();
}

void CollectibleController::Collect() {
    if (!isActiveAndEnabled())
        return;
    // Copied before the sink is told, so OnCollect reads the note from the tag. A tag without a
    // pool leaves the collectible's own pool in force.
    if (const auto* tag = gameObject().GetComponent<PlacedCollectible>()) {
        index = tag->index;
        if (tag->pool)
            pool = tag->pool;
    }
    // Told while the object is still active and in place; once returned, the pool may hand it out
    // again for another note.
    if (owner && owner->sink)
        owner->sink->OnCollect(*this);
    if (pool)
        pool->Return(gameObject());
    else
        gameObject().SetActive(false);
    // Runs last, when the object has already been returned or hidden, and also when there is no
    // sink.
    if (onDespawn)
        onDespawn();
}

// ---------------------------------------------------------------- default templates

namespace {

// Flat-shaded: every triangle gets its own vertices, so the facets catch the light.
std::shared_ptr<Mesh> FacetedMesh(const std::string& name, const std::vector<Vec3>& corners,
                                  const std::vector<uint32_t>& triangles) {
    auto mesh = std::make_shared<Mesh>(name);
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const Vec3 a = corners[triangles[i]], b = corners[triangles[i + 1]],
                   c = corners[triangles[i + 2]];
        // The winding decides which way a facet faces: corners must be listed so that (b - a) x (c
        // - a) points outward. A triangle without area has no normal to give, so none may be
        // passed in.
        const Vec3 n = glm::normalize(glm::cross(b - a, c - a));
        for (const Vec3& v : {a, b, c}) {
            mesh->indices.push_back(uint32_t(mesh->vertices.size()));
            mesh->vertices.push_back(v);
            mesh->normals.push_back(n);
            mesh->uv.emplace_back(0);
        }
    }
    mesh->RecalculateBounds();
    return mesh;
}

// A cut gem: a flat table, a short crown and a long pointed pavilion.
std::shared_ptr<Mesh> GemMesh() {
    static const std::shared_ptr<Mesh> mesh = [] {
        constexpr int kSides = 8;
        constexpr float kGirdle = 0.32f, kTable = 0.18f;
        std::vector<Vec3> v;
        // Rim and girdle corners alternate: side i has its rim corner at 2i and its girdle corner
        // at 2i + 1. With 8 sides they fill 0 to 15, which puts the table's centre at 16 and the
        // tip at 17.
        for (int i = 0; i < kSides; ++i) {
            const float a = float(i) * 2 * std::numbers::pi_v<float> / kSides;
            v.emplace_back(kTable * std::cos(a), 0.16f, kTable * std::sin(a));    // table rim
            v.emplace_back(kGirdle * std::cos(a), 0.04f, kGirdle * std::sin(a));  // girdle
        }
        const uint32_t top = uint32_t(v.size()), tip = top + 1;
        v.emplace_back(0, 0.16f, 0);
        v.emplace_back(0, -0.42f, 0);
        std::vector<uint32_t> t;
        for (uint32_t i = 0; i < kSides; ++i) {
            // Wraps the last side onto the first: for i = 7, j is 0, so corners 14 and 15 join 0
            // and 1 and the ring closes. Each side gives four triangles, 32 in all, or 96 vertices
            // once FacetedMesh has split them.
            const uint32_t j = (i + 1) % kSides;
            const uint32_t ti = 2 * i, gi = 2 * i + 1, tj = 2 * j, gj = 2 * j + 1;
            t.insert(t.end(), {top, tj, ti});             // table
            t.insert(t.end(), {ti, tj, gj, ti, gj, gi});  // crown
            t.insert(t.end(), {gi, gj, tip});             // pavilion
        }
        return FacetedMesh("Diamond", v, t);
    }();
    return mesh;
}

// A five-pointed star lying in the x-z plane, facing up, with a little depth.
std::shared_ptr<Mesh> StarMesh() {
    static const std::shared_ptr<Mesh> mesh = [] {
        constexpr int kPoints = 5;
        constexpr float kOuter = 0.5f, kInner = 0.22f, kDepth = 0.08f;
        std::vector<Vec3> v;
        for (int i = 0; i < 2 * kPoints; ++i) {
            // Starts at a quarter turn, so the first outer point lies on +z and is the one that
            // stands on top once PlaceStar tilts the star. Steps of 36 degrees alternate outer and
            // inner corners.
            const float a =
                std::numbers::pi_v<float> / 2 + float(i) * std::numbers::pi_v<float> / kPoints;
            const float r = i % 2 == 0 ? kOuter : kInner;
            v.emplace_back(r * std::cos(a), 0, r * std::sin(a));
        }
        const uint32_t up = uint32_t(v.size()), down = up + 1;
        v.emplace_back(0, kDepth, 0);
        v.emplace_back(0, -kDepth, 0);
        std::vector<uint32_t> t;
        for (uint32_t i = 0; i < 2 * kPoints; ++i) {
            const uint32_t j = (i + 1) % (2 * kPoints);
            // The lower triangle runs the other way round (i, j instead of j, i), so that its
            // normal points down. The rim has no thickness; the depth is all in the two centres.
            t.insert(t.end(), {up, j, i, down, i, j});
        }
        return FacetedMesh("Star", v, t);
    }();
    return mesh;
}

MaterialPtr GlowMaterial(const std::string& name, Color color, float glow) {
    auto m = std::make_shared<Material>();
    m->name = name;
    m->color = color;
    m->emission = color;
    m->emissionStrength = glow;
    m->rim = 0.6f;
    return m;
}

GameObject& Collectible(Engine& engine, Transform* parent, const std::string& name,
                        CollectibleType type, float radius, const CollectiblePools* owner) {
    GameObject& o = engine.CreateObject(name, parent);
    // A null owner is allowed: Collect then skips the sink and just hides the object, unless a
    // pool is set.
    o.AddComponent<CollectibleController>(type).owner = owner;
    auto& trigger = o.AddComponent<SphereCollider>();
    trigger.isTrigger = true;
    trigger.radius = radius;
    return o;
}

}  // namespace

GameObject& MakeDiamondObject(Engine& engine, Transform* parent, CollectibleType type,
                              const CollectiblePools* owner) {
    // Only DiamondMulti changes name, material and size; any other type passed in gets the
    // ordinary gem but keeps that type on its controller.
    const bool multi = type == CollectibleType::DiamondMulti;
    GameObject& o =
        Collectible(engine, parent, multi ? "Diamond10x" : "Diamond", type, 0.5f, owner);
    static const MaterialPtr ordinary = GlowMaterial("Diamond", Color(0.35f, 0.9f, 1.f), 0.6f);
    static const MaterialPtr triple = GlowMaterial("Diamond10x", Color(1.f, 0.45f, 0.9f), 0.8f);
    o.AddComponent<MeshRenderer>(GemMesh(), multi ? triple : ordinary);
    if (multi)
        o.transform().localScale = Vec3(1.35f);
    return o;
}

GameObject& MakeStarObject(Engine& engine, Transform* parent, const CollectiblePools* owner) {
    GameObject& o = Collectible(engine, parent, "Star", CollectibleType::Star, 0.55f, owner);
    static const MaterialPtr gold = GlowMaterial("Star", Color(1.f, 0.82f, 0.2f), 0.7f);
    o.AddComponent<MeshRenderer>(StarMesh(), gold);
    return o;
}

GameObject& MakeJetpackObject(Engine& engine, Transform* parent, const CollectiblePools* owner) {
    GameObject& o = Collectible(engine, parent, "JetPack", CollectibleType::JetPack, 0.7f, owner);
    static const MaterialPtr body = GlowMaterial("JetPack", Color(0.85f, 0.88f, 0.95f), 0.1f);
    static const MaterialPtr flame = GlowMaterial("JetPackFlame", Color(1.f, 0.55f, 0.1f), 1.2f);
    // The parts are children without colliders, so the one trigger on the root takes the touch for
    // the whole jetpack.
    for (float side : {-0.17f, 0.17f}) {
        GameObject& tank = engine.CreateObject("Tank", &o.transform());
        tank.transform().localPosition = Vec3(side, 0, 0);
        tank.AddComponent<MeshRenderer>(Mesh::Cylinder(0.14f, 0.6f, 12), body);
        GameObject& fire = engine.CreateObject("Flame", &o.transform());
        fire.transform().localPosition = Vec3(side, -0.38f, 0);
        fire.transform().localScale = Vec3(0.16f, 0.22f, 0.16f);
        // The gem's long point faces down, so squeezed to this scale it serves as a flame,
        // reaching from about 0.34 to 0.47 below the jetpack's origin.
        fire.AddComponent<MeshRenderer>(GemMesh(), flame);
    }
    return o;
}

// ---------------------------------------------------------------- pools

CollectiblePools::CollectiblePools(Engine& engine) : engine_(engine) {
    // The default templates leave the owner null; the wrapper in PoolFor fills it in.
    diamond = [](Engine& e, Transform* p) -> GameObject& {
        return MakeDiamondObject(e, p, CollectibleType::Diamond);
    };
    diamond10x = [](Engine& e, Transform* p) -> GameObject& {
        return MakeDiamondObject(e, p, CollectibleType::DiamondMulti);
    };
    star = [](Engine& e, Transform* p) -> GameObject& { return MakeStarObject(e, p); };
    jetpack = [](Engine& e, Transform* p) -> GameObject& { return MakeJetpackObject(e, p); };
}

// Collectibles keep raw pointers to this object and to its pools, so none may be collected after
// it is gone.
CollectiblePools::~CollectiblePools() = default;

ObjectPool* CollectiblePools::PoolFor(CollectibleType type) {
    switch (type) {
        case CollectibleType::DiamondMulti:
        case CollectibleType::Star:
        case CollectibleType::JetPack:
            break;
        default:
            // Folded into Diamond before the lookup, so all other kinds share the diamond pool
            // instead of each opening one of their own.
            type = CollectibleType::Diamond;
            break;
    }
    auto& pool = pools_[type];
    if (!pool) {
        const Prefab& prefab = type == CollectibleType::DiamondMulti ? diamond10x
                               : type == CollectibleType::Star       ? star
                               : type == CollectibleType::JetPack    ? jetpack
                                                                     : diamond;
        // The template decides the object; the kind it is collected as is the pool's.
        Prefab typed = [this, prefab, type](Engine& e, Transform* parent) -> GameObject& {
            // `prefab` is a copy taken when the pool is made, which is why a template changed
            // later has no effect on that kind.
            GameObject& o = prefab(e, parent);
            auto* c = o.GetComponent<CollectibleController>();
            if (!c)
                c = &o.AddComponent<CollectibleController>(type);
            c->owner = this;
            // Looked up when an object is made, because the pool does not exist yet when this
            // lambda is built.
            c->pool = pools_[type].get();
            return o;
        };
        pool = std::make_unique<ObjectPool>(engine_, typed, "Collectibles");
    }
    return pool.get();
}

CollectibleController& CollectiblePools::Spawn(CollectibleType type, const Vec3& position,
                                               const Quat& rotation, int32_t noteIndex,
                                               Transform* parent) {
    ObjectPool* pool = PoolFor(type);
    GameObject& o = pool->Spawn(position, parent);
    o.transform().SetRotation(rotation);
    auto* c = o.GetComponent<CollectibleController>();
    c->index = noteIndex;
    // A reused object may still hold the callback of its last placement. Callers set theirs after
    // Spawn returns.
    c->onDespawn = nullptr;
    // A plane's tag names the note too; keep both in step.
    if (auto* tag = o.GetComponent<PlacedCollectible>()) {
        tag->index = noteIndex;
        tag->pool = pool;
    }
    return *c;
}

std::vector<CollectibleController*> CollectiblePools::PlaceDiamonds(const Vec3& at, int count,
                                                                    int32_t noteIndex,
                                                                    double multiChance,
                                                                    Random& random) {
    std::vector<CollectibleController*> out;
    for (int i = 0; i < count; ++i) {
        // A draw is made only for chances strictly between 0 and 1, so plain and certain
        // placements leave the random sequence untouched. At 0.7, each diamond draws once for
        // itself.
        const bool multi = multiChance >= 1 || (multiChance > 0 && random.Value() < multiChance);
        out.push_back(&Spawn(multi ? CollectibleType::DiamondMulti : CollectibleType::Diamond, at,
                             IdentityQuat(), noteIndex));
    }
    return out;
}

CollectibleController& CollectiblePools::PlaceStar(const Vec3& at, int32_t noteIndex) {
    // The star mesh lies face up; a quarter turn back about x points its face down the track,
    // toward -z, where the runner comes from.
    return Spawn(CollectibleType::Star, at, Euler(-90, 0, 0), noteIndex);
}

// ---------------------------------------------------------------- which notes

std::set<int32_t> StarNotes(const std::vector<midi::NoteEvent>& simplified) {
    std::set<int32_t> out;
    if (simplified.empty())
        return out;
    const float n1 = float(simplified.size() - 1);
    for (int i = 1; i <= 3; ++i) {
        // Rounded down: 10 notes give positions 3, 6 and 9. Short songs give fewer stars, since
        // repeats merge in the set: two notes give 0, 0 and 1, so two stars, and a single note
        // gives one.
        const size_t k = size_t(float(i) * n1 / 3.f);
        out.insert(simplified[std::min(k, simplified.size() - 1)].Index);
    }
    return out;
}

std::set<int32_t> DiamondNotes(const std::vector<NoteTriple>& triples,
                               const std::set<int32_t>& starNotes, bool gatesHidden,
                               double durationMs, int count) {
    std::vector<const NoteTriple*> pool;
    for (const NoteTriple& t : triples)
        if (!starNotes.count(t.note.Index) &&
            (gatesHidden || double(t.note.RealTime) < durationMs / 2))
            pool.push_back(&t);
    // Longest gap first. The stable sort keeps notes with equal gaps in song order, so the same
    // song gives the same diamonds each time.
    std::stable_sort(pool.begin(), pool.end(), [](const NoteTriple* a, const NoteTriple* b) {
        return a->next.RealTime - a->note.RealTime > b->next.RealTime - b->note.RealTime;
    });
    std::set<int32_t> out;
    // Stops early when there are fewer candidates than `count`; a count of zero or less gives an
    // empty set.
    for (size_t i = 0; i < pool.size() && int(i) < count; ++i)
        out.insert(pool[i]->note.Index);
    return out;
}

}  // namespace zv
