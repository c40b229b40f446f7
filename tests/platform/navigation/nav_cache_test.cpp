// The bake cache's files: a file is used only for the bake it was written
// for, whole; any other is baked again and written anew.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/navigation/nav_surface.h"
#include "platform/navigation/navigation_system.h"
#include "platform/physics/collider.h"
#include "support/test_world.h"

using namespace platform;
using testing_support::TestWorld;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// A 30 x 12 m floor, with or without a wall across it, baking into `dir`.
struct Course {
    TestWorld w;
    NavSurface* surface = nullptr;
    explicit Course(const fs::path& dir, bool with_wall = true) {
        w.scene->system<NavigationSystem>()->set_cache_dir(dir.string());
        SceneObject& root = w.object("Course");
        surface = &w.add<NavSurface>(root);
        add_box(root, "Floor", {0, -0.5f, 0}, {30, 1, 12});
        if (with_wall) add_box(root, "Wall", {0, 1, -1.5f}, {0.5f, 2, 9});
        w.build(root);
    }
    void add_box(SceneObject& parent, const std::string& name, const Vec3& at, const Vec3& size) {
        SceneObject& o = w.object(name, &parent);
        o.set_local_position(at);
        w.add<BoxCollider>(o).size = size;
    }
    bool logged(const std::string& piece) const {
        for (const auto& line : w.log.lines())
            if (line.find(piece) != std::string::npos) return true;
        return false;
    }
};

Bytes contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class NavBakeCacheFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("rr-navbake-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Bakes the course into `in` and gives its cache file.
    static fs::path bake(const fs::path& in, bool with_wall, std::uint64_t* key = nullptr) {
        Course c(in, with_wall);
        EXPECT_FALSE(c.surface->loaded_from_cache());
        if (key) *key = c.surface->bake_key();
        std::vector<fs::path> files;
        for (auto& e : fs::directory_iterator(in)) files.push_back(e.path());
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? fs::path() : files[0];
    }
    // Loads the course again over `file`: it must bake anew (not trust the
    // file), and the file written then must serve the next load.
    void expect_baked_again(const fs::path& file, const char* what,
                            const std::function<void(Course&)>& also = nullptr) {
        {
            Course c(dir, true);
            EXPECT_FALSE(c.surface->loaded_from_cache()) << what;
            EXPECT_TRUE(c.surface->baked()) << what;
            EXPECT_GT(c.surface->polygon_count(), 0) << what;
            if (also) also(c);
        }
        Course again(dir, true);
        EXPECT_TRUE(again.surface->loaded_from_cache()) << what << ": the bake was not written anew";
        EXPECT_TRUE(fs::exists(file)) << what;
    }

    fs::path dir;
};

// A file carrying this course's key over another course's tile: under an
// unkeyed checksum of the tile alone it looked sound.
TEST_F(NavBakeCacheFiles, AnotherCoursesTileUnderThisKeyIsBakedAgain) {
    std::uint64_t key = 0, other_key = 0;
    const fs::path file = bake(dir, true, &key);
    const fs::path other = bake(dir / "other", false, &other_key);
    ASSERT_NE(key, other_key);
    Bytes mine = contents(file), theirs = contents(other);
    // Where the key sits in the header: the same place in both files.
    std::size_t at = 0;
    unsigned char key_bytes[8];
    std::memcpy(key_bytes, &key, 8);
    while (at + 8 <= mine.size() && std::memcmp(mine.data() + at, key_bytes, 8) != 0) ++at;
    ASSERT_LT(at + 8, mine.size());
    std::memcpy(theirs.data() + at, key_bytes, 8);
    write(file, theirs);
    expect_baked_again(file, "another course's tile", [](Course& c) {
        // The wall is there: the way round it has corners.
        EXPECT_GT(c.surface->find_path({-8, 0, -1}, {8, 0, -1}).size(), 2u) << "the path ran through the wall";
    });
}

// Short files, and one with bytes past its tile.
TEST_F(NavBakeCacheFiles, FilesNotExactlyTheirLengthAreBakedAgain) {
    const fs::path file = bake(dir, true);
    const Bytes whole = contents(file);
    const std::size_t h = NavBakeCache::kHeaderSize;
    struct Cut {
        const char* what;
        std::size_t length;
    };
    for (const Cut& cut : {Cut{"empty", 0}, Cut{"part of the magic", 5}, Cut{"the magic alone", 8},
                           Cut{"one byte short of a header", h - 1}, Cut{"a header alone", h},
                           Cut{"a header and a byte", h + 1}, Cut{"half the tile", h + (whole.size() - h) / 2},
                           Cut{"one byte short", whole.size() - 1}}) {
        write(file, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut.length)));
        expect_baked_again(file, cut.what);
        ASSERT_EQ(contents(file), whole) << cut.what;
    }
    Bytes longer = whole;
    longer.push_back(0);
    write(file, longer);
    expect_baked_again(file, "a byte past the tile");
    EXPECT_EQ(contents(file), whole);
}

// A sealed tile that is not whole is baked again, and the log says why.
TEST_F(NavBakeCacheFiles, SealedButBrokenTileIsBakedAgainAndLogged) {
    std::uint64_t key = 0;
    const fs::path file = bake(dir, true, &key);
    Bytes tile = contents(file);
    tile.erase(tile.begin(), tile.begin() + static_cast<std::ptrdiff_t>(NavBakeCache::kHeaderSize));
    const int polys = 1 << 20;
    std::memcpy(tile.data() + 24, &polys, 4);  // Detour's header: the polygon count is its seventh int
    write(file, NavBakeCache::seal(key, tile.data(), tile.size()));
    expect_baked_again(file, "a broken tile", [](Course& c) {
        EXPECT_TRUE(c.logged("is not used (its tile is not as long as its counts say); baking again"));
    });
}

// What open() says of each kind of file, at the level of its bytes.
struct Spoil {
    const char* what;
    std::function<void(Bytes& file, Bytes& tile, std::uint64_t& key, std::uint32_t& format)> spoil;
    const char* why;
    bool reseal = true;  // seal the spoiled tile again (a file that is sound but for the tile)
};

// Detour's tile: a header of 15 ints, 3 floats and 2 float triples and a
// float (100 bytes), then the vertices (3 floats each), then the polygons
// (32 bytes each: first link, 6 corners, 6 neighbours, flags, corner count,
// area and type), then the links, the detail meshes ...
constexpr std::size_t kTileHeader = 100;
int tile_int(const Bytes& tile, int index) {
    int v;
    std::memcpy(&v, tile.data() + 4 * index, 4);
    return v;
}
void set_tile_int(Bytes& tile, int index, int v) { std::memcpy(tile.data() + 4 * index, &v, 4); }
void set_tile_float(Bytes& tile, int index, float v) { std::memcpy(tile.data() + 4 * index, &v, 4); }
std::size_t first_poly(const Bytes& tile) { return kTileHeader + 12 * static_cast<std::size_t>(tile_int(tile, 7)); }
// ... the links (12 bytes each), then the detail meshes (vertex base, triangle
// base, vertex count, triangle count: 12 bytes each).
std::size_t first_detail_mesh(const Bytes& tile) {
    return first_poly(tile) + 32 * static_cast<std::size_t>(tile_int(tile, 6)) +
           12 * static_cast<std::size_t>(tile_int(tile, 8));
}

// Spoils of the file around the tile: its format, key, magic, seal and size.
std::vector<Spoil> file_spoils() {
    return {
        {"stale format", [](Bytes&, Bytes&, std::uint64_t&, std::uint32_t& f) { f = NavBakeCache::kFormat - 1; },
         "it is of format 3, this game's is 4"},
        {"another key", [](Bytes&, Bytes&, std::uint64_t& k, std::uint32_t&) { k ^= 1; },
         "it is the bake of other geometry or settings"},
        {"not a bake", [](Bytes& f, Bytes&, std::uint64_t&, std::uint32_t&) { f[0] = 'X'; }, "it is not a cached bake",
         false},
        {"seal altered", [](Bytes& f, Bytes&, std::uint64_t&, std::uint32_t&) { f[24] ^= 0x40; },
         "its seal does not match its content", false},
        {"tile altered under its seal", [](Bytes& f, Bytes&, std::uint64_t&, std::uint32_t&) { f[f.size() / 2] ^= 0x5a; },
         "its seal does not match its content", false},
        {"size altered", [](Bytes& f, Bytes&, std::uint64_t&, std::uint32_t&) { f[20] ^= 1; },
         "is not its header's", false},
    };
}

// Spoils of the tile's header: its version, place in a grid, counts, bounds
// and scale.
std::vector<Spoil> tile_header_spoils() {
    const float inf = std::numeric_limits<float>::infinity();
    return {
        {"Detour version", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) { set_tile_int(t, 1, 6); },
         "its tile is not a Detour tile of this version"},
        {"another tile of a grid", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) { set_tile_int(t, 2, 3); },
         "its tile is not the one tile of a surface"},
        {"one polygon more", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) { set_tile_int(t, 6, tile_int(t, 6) + 1); },
         "its tile is not as long as its counts say"},
        {"vertices past the data", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) { set_tile_int(t, 7, 1 << 21); },
         "its tile is not as long as its counts say"},
        {"negative count", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) { set_tile_int(t, 11, -1); },
         "its tile has a count out of range"},
        {"huge count", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) { set_tile_int(t, 8, 1 << 30); },
         "its tile has a count out of range"},
        {"infinite bound", [inf](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) { set_tile_float(t, 21, inf); },
         "its tile has a bound or setting that is not a finite number"},
        {"empty bounds", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) {
             float x;
             std::memcpy(&x, t.data() + 4 * 18, 4);
             set_tile_float(t, 21, x);
         },
         "its tile has empty bounds"},
        {"quantisation past 16 bits", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) { set_tile_float(t, 24, 1e9f); },
         "its tile has a bounding-volume scale past its 16 bits"},
    };
}

// Spoils of the tile's polygons, detail meshes and vertices.
std::vector<Spoil> tile_polygon_spoils() {
    return {
        {"corner past the vertices", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) {
             const unsigned short v = 0xfff0;
             std::memcpy(t.data() + first_poly(t) + 4, &v, 2);
         },
         "its tile has a polygon corner past its vertices"},
        {"neighbour past the polygons", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) {
             const unsigned short n = 0x7ff0;
             std::memcpy(t.data() + first_poly(t) + 16, &n, 2);
         },
         "its tile has a polygon neighbour past its polygons"},
        {"polygon of seven corners", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) { t[first_poly(t) + 30] = 7; },
         "its tile has a polygon of 7 corners"},
        {"detail mesh without triangles", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) { t[first_detail_mesh(t) + 9] = 0; },
         "its tile has a polygon whose detail mesh has no triangle on its edges"},
        {"detail triangles off the polygon's edges", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) {
             // The detail triangles follow the detail meshes and detail vertices; a
             // triangle's fourth byte holds its edge flags.
             const std::size_t tris = first_detail_mesh(t) + 12 * static_cast<std::size_t>(tile_int(t, 9)) +
                                      12 * static_cast<std::size_t>(tile_int(t, 10));
             for (int i = 0; i < tile_int(t, 11); ++i) t[tris + 4 * static_cast<std::size_t>(i) + 3] = 0;
         },
         "its tile has a polygon whose detail mesh has no triangle on its edges"},
        {"polygon its own neighbour", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) {
             const unsigned short self = 1;  // neighbours count from 1
             std::memcpy(t.data() + first_poly(t) + 16, &self, 2);
         },
         "its tile has a polygon that is its own neighbour"},
        {"neighbour that does not name it back", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) {
             for (int edge = 0; edge < 6; ++edge) {  // the first polygon's first edge without a neighbour
                 unsigned short n;
                 std::memcpy(&n, t.data() + first_poly(t) + 16 + 2 * edge, 2);
                 if (n == 0) {
                     const unsigned short second = 2;
                     std::memcpy(t.data() + first_poly(t) + 16 + 2 * edge, &second, 2);
                     return;
                 }
             }
         },
         "its tile has a polygon whose neighbour does not share that edge back"},
        {"polygon wound the other way", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) {
             std::swap(t[first_poly(t) + 4], t[first_poly(t) + 6]);  // its first two corners
             std::swap(t[first_poly(t) + 5], t[first_poly(t) + 7]);
         },
         "its tile has a polygon that is not convex or wound the other way"},
        {"vertex not a number", [](Bytes&, Bytes& t, std::uint64_t&, std::uint32_t&) {
             const float nan = std::nanf("");
             std::memcpy(t.data() + kTileHeader + 4, &nan, 4);
         },
         "its tile has a vertex that is not a finite number"},
    };
}

TEST_F(NavBakeCacheFiles, OpenTakesOnlyTheWholeFileOfThisBake) {
    std::uint64_t key = 0;
    const Bytes sound = contents(bake(dir, true, &key));
    const Bytes sound_tile(sound.begin() + static_cast<std::ptrdiff_t>(NavBakeCache::kHeaderSize), sound.end());
    {
        Bytes tile;
        std::string why;
        ASSERT_TRUE(NavBakeCache::open(sound.data(), sound.size(), key, tile, why)) << why;
        EXPECT_EQ(tile, sound_tile);
        EXPECT_EQ(NavBakeCache::seal(key, tile.data(), tile.size()), sound);
    }
    std::vector<Spoil> cases;
    for (auto spoils : {file_spoils, tile_header_spoils, tile_polygon_spoils}) {
        const std::vector<Spoil> more = spoils();
        cases.insert(cases.end(), more.begin(), more.end());
    }
    for (const Spoil& c : cases) {
        Bytes file = sound, tile = sound_tile;
        std::uint64_t k = key;
        std::uint32_t format = NavBakeCache::kFormat;
        c.spoil(file, tile, k, format);
        if (c.reseal) file = NavBakeCache::seal(k, tile.data(), tile.size(), format);
        Bytes out;
        std::string why;
        EXPECT_FALSE(NavBakeCache::open(file.data(), file.size(), key, out, why)) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

}  // namespace
