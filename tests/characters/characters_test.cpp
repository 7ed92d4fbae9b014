// The two sets of characters: enough of each, each built on the runner's bones with a face
// and its own look, numbers outside a set falling back to the first.
#include "characters/characters.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/engine/engine.h"
#include "platform/engine/mesh_renderer.h"

namespace zv {
namespace {

// What a character looks like as a set of coloured pieces on bones.
std::multiset<std::string> Look(const CharacterRig& rig) {
    std::multiset<std::string> look;
    for (MeshRenderer* r : rig.renderers) {
        const Color c = r->sharedMaterial->color;
        look.insert(r->transform().parent()->gameObject().name + ":" +
                    std::to_string(int(c.r * 255)) + "," + std::to_string(int(c.g * 255)) + "," +
                    std::to_string(int(c.b * 255)));
    }
    return look;
}

TEST(Characters, EachSetHasEightOrMoreWithAFaceAndALookOfItsOwn) {
    Engine engine;
    std::vector<std::multiset<std::string>> looks;
    for (bool cat : {false, true}) {
        ASSERT_GE(characters::Count(cat), 8);
        EXPECT_EQ(characters::RewardedCount(cat), characters::Count(cat) - 2);
        std::set<std::string> names;
        for (int n = 1; n <= characters::Count(cat); ++n) {
            CharacterRig rig = characters::Build(engine, cat, n);
            names.insert(characters::Name(cat, n));
            // The runner's bones, so its animator and ragdoll apply.
            for (Transform* bone : {rig.spine, rig.chest, rig.head, rig.leftForeArm, rig.rightShin})
                ASSERT_NE(bone, nullptr) << n;
            EXPECT_NE(rig.root->transform().Find(
                          "spine.001/spine.002/spine.003/shoulder.L/upper_arm.L/forearm.L"),
                      nullptr);
            // Eyes at least, and something worn on the head (hair, hat or ears).
            int onHead = 0;
            for (Transform* c : rig.head->children())
                onHead += c->gameObject().name == "head wear";
            EXPECT_GE(onHead, 4) << characters::Name(cat, n);
            auto* id = rig.root->GetComponent<characters::CharacterIdentity>();
            ASSERT_NE(id, nullptr);
            EXPECT_EQ(id->cat, cat);
            EXPECT_EQ(id->number, n);
            looks.push_back(Look(rig));
        }
        EXPECT_EQ(int(names.size()), characters::Count(cat));
    }
    for (size_t i = 0; i < looks.size(); ++i)
        for (size_t j = i + 1; j < looks.size(); ++j)
            EXPECT_NE(looks[i], looks[j]) << i << " " << j;
}

TEST(Characters, NumbersOutsideASetFallBackToTheFirst) {
    for (int n : {0, -1, 99})
        EXPECT_EQ(characters::Clamp(false, n), 1) << n;
    EXPECT_EQ(characters::Clamp(true, 8), 8);
    EXPECT_EQ(characters::ThumbnailFile(false, 1), "0.png");
    EXPECT_EQ(characters::ThumbnailFile(true, 3), "cat_2.png");
    EXPECT_TRUE(characters::IsFree(2));
    EXPECT_FALSE(characters::IsFree(3));
}

}  // namespace
}  // namespace zv
