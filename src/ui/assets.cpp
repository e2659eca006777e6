/*
 * Finds the artwork folder, keeps decoded pictures in a least-recently-used cache, and cuts the
 * gold wordmark out of the brand lockup by grouping its warm pixels. ImageAssets reads a file,
 * then mirrors, scales, pads and, for the overhead club, rotates it. The result is premultiplied
 * and shared as an Image under a key built from every parameter. A failed load is cached as an
 * empty Image, just like a success, so the same request is not read from disk again until it is
 * evicted.
 */
#include "ui/assets.h"

#include "core/text.h"
#include "core/user_data.h"
#include "ui/bitmap_ops.h"
#include "ui/image_file.h"

#include <cmath>
#include <deque>

namespace twk::ui {

namespace fs = std::filesystem;

std::vector<fs::path> asset_dir_candidates(bool packaged, const fs::path& executable_dir,
                                           const fs::path& source_root, const fs::path& interface_dir) {
    std::vector<fs::path> candidates;
    // Packaged builds look first beside the executable, then in a Resources folder one level up
    // and one more level up.
    if (packaged) {
        candidates.push_back(executable_dir / "assets");
        candidates.push_back(executable_dir.parent_path() / "Resources" / "assets");
        candidates.push_back(executable_dir.parent_path().parent_path() / "Resources" / "assets");
    }
    // This entry is also added when packaged, so it can appear twice. The search stops at the
    // first folder that exists, so a repeat only costs one more check.
    candidates.push_back(executable_dir.parent_path() / "Resources" / "assets");
    candidates.push_back(source_root / "assets");
    // Walks up from the interface folder to the root. For example, /a/src/ui yields
    // /a/src/ui/assets, /a/src/assets, /a/assets and /assets. The root is its own parent, so
    // without the break the loop would never end.
    for (fs::path dir = interface_dir; !dir.empty(); dir = dir.parent_path()) {
        candidates.push_back(dir / "assets");
        if (dir == dir.parent_path()) break;
    }
    return candidates;
}

fs::path asset_dir() {
    // The function-local static is worked out once per process, on the first call, and then
    // reused.
    static const fs::path chosen = [] {
        const fs::path source_root = TWK_SOURCE_ROOT;
        const bool packaged = !running_from_source();
        std::error_code error;
        // /proc/self/exe only resolves on Linux. When it fails, or gives no folder, bundle_dir is
        // used instead.
        fs::path executable_dir = fs::read_symlink("/proc/self/exe", error).parent_path();
        if (error || executable_dir.empty()) executable_dir = bundle_dir();
        for (const fs::path& candidate :
             asset_dir_candidates(packaged, executable_dir, source_root, source_root / "src" / "ui")) {
            // The error_code overload means an unreadable candidate counts as missing instead of
            // throwing.
            if (fs::is_directory(candidate, error)) return candidate;
        }
        // If no candidate exists, the source tree's folder is returned anyway, and later loads
        // then find no files there.
        return source_root / "assets";
    }();
    return chosen;
}

fs::path asset_path(const std::string& name) {
    return asset_dir() / name;
}

const Image* ImageCache::find(const std::string& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    // splice moves the list node to the back without invalidating it, so the iterator stored in
    // index_ stays valid.
    entries_.splice(entries_.end(), entries_, found->second);
    return &found->second->second;
}

void ImageCache::insert(const std::string& key, Image image) {
    if (const auto found = index_.find(key); found != index_.end()) {
        found->second->second = std::move(image);
        // Inserting an existing key replaces its picture and also marks it as the most recently
        // used.
        entries_.splice(entries_.end(), entries_, found->second);
        return;
    }
    entries_.emplace_back(key, std::move(image));
    index_.emplace(key, std::prev(entries_.end()));
    while (entries_.size() > IMG_CACHE_MAX) {
        // The key is erased from the index before pop_front, because the key is read from the
        // front entry, which pop_front destroys.
        index_.erase(entries_.front().first);
        entries_.pop_front();
    }
}

std::optional<Bitmap> cut_wordmark(const Bitmap& lockup) {
    if (lockup.empty()) return std::nullopt;
    const int w = lockup.width;
    const int h = lockup.height;
    // Pixels in the leftmost 12 % of the lockup never count as lettering.
    const int left_limit = static_cast<int>(0.12 * w);
    auto warm = [&](int x, int y) {
        const std::uint32_t p = lockup.at(x, y);
        const int r = red_of(p), g = green_of(p), b = blue_of(p);
        // A pixel is warm when it is mostly opaque, strongly red, moderately green and low in
        // blue. For example, (200,160,60) passes because 200 > 1.35 × 60, while grey (150,150,150)
        // fails the blue test.
        return x >= left_limit && alpha_of(p) > 28 && r > 120 && g > 70 && b < 135 && r > 1.35 * b;
    };
    struct Component {
        int x1, y1, x2, y2;
        long count;
    };
    std::vector<Component> components;
    // One label per pixel, where -1 means not yet reached.
    std::vector<int> label(static_cast<size_t>(w) * h, -1);
    std::deque<std::pair<int, int>> queue;
    for (int y = 0; y < h; ++y) {
        for (int x = left_limit; x < w; ++x) {
            // Each warm pixel not yet labelled starts a breadth-first flood fill over its eight
            // neighbours, which grows that group's bounding box and pixel count.
            if (label[static_cast<size_t>(y) * w + x] >= 0 || !warm(x, y)) continue;
            const int id = static_cast<int>(components.size());
            Component component{x, y, x, y, 0};
            label[static_cast<size_t>(y) * w + x] = id;
            queue.emplace_back(x, y);
            while (!queue.empty()) {
                const auto [cx, cy] = queue.front();
                queue.pop_front();
                ++component.count;
                component.x1 = std::min(component.x1, cx);
                component.x2 = std::max(component.x2, cx);
                component.y1 = std::min(component.y1, cy);
                component.y2 = std::max(component.y2, cy);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        int& mark = label[static_cast<size_t>(ny) * w + nx];
                        if (mark >= 0 || !warm(nx, ny)) continue;
                        // Pixels are labelled when queued rather than when taken from the queue,
                        // so each one is queued only once.
                        mark = id;
                        queue.emplace_back(nx, ny);
                    }
                }
            }
            components.push_back(component);
        }
    }
    std::vector<Component> kept;
    for (const Component& c : components) {
        // Groups of fewer than 5 pixels are dropped as specks.
        if (c.count >= 5) kept.push_back(c);
    }
    if (kept.empty()) return std::nullopt;
    int min_x = kept[0].x1, max_x = kept[0].x2;
    for (const Component& c : kept) {
        min_x = std::min(min_x, c.x1);
        max_x = std::max(max_x, c.x2);
    }
    // The span is at least 1, so that a single-column result still gives a usable scale for the
    // ratios below.
    const double span = std::max(1, max_x - min_x);
    std::vector<Component> lettering;
    for (const Component& c : kept) {
        const int cw = c.x2 - c.x1 + 1;
        const int ch = c.y2 - c.y1 + 1;
        // An ornament starts past 78 % of the span, is narrower than 5.5 % of it, and is taller
        // than 1.45 times its own width. For example, with a span of 1000, a 20-wide, 40-tall
        // group at x 800 is dropped.
        const bool ornament = c.x1 > min_x + 0.78 * span && cw < 0.055 * span && ch > 1.45 * cw;
        if (!ornament) lettering.push_back(c);
    }
    // If every group looked like an ornament, all of them are kept as lettering.
    if (lettering.empty()) lettering = kept;
    int x1 = lettering[0].x1, y1 = lettering[0].y1, x2 = lettering[0].x2, y2 = lettering[0].y2;
    for (const Component& c : lettering) {
        x1 = std::min(x1, c.x1);
        y1 = std::min(y1, c.y1);
        x2 = std::max(x2, c.x2);
        y2 = std::max(y2, c.y2);
    }
    // The crop is the union of the lettering boxes, with a margin of 2 pixels before it and 3
    // after it on each axis.
    return cropped(lockup, x1 - 2, y1 - 2, x2 + 3, y2 + 3);
}

namespace {
Bitmap scaled_to_height(const Bitmap& source, int target_h) {
    // The width keeps the aspect ratio and is never below 1. For example, 300×600 scaled to 210
    // high gives 105×210.
    const int width =
        std::max(1, static_cast<int>(static_cast<double>(source.width) * target_h / source.height));
    return scaled(source, width, target_h);
}

std::string cache_key(const fs::path& path, int target_h, bool mirror, bool pad_square) {
    // Path, height, mirror and pad are all part of the key, so each combination of parameters gets
    // its own cache entry.
    return path.string() + '\x1f' + std::to_string(target_h) + (mirror ? "|m" : "|-") +
           (pad_square ? "|p" : "|-");
}
} // namespace

std::optional<Bitmap> ImageAssets::load_image_asset(const fs::path& path, int target_h, bool mirror,
                                                    bool pad_square) {
    std::error_code missing;
    // A height of zero or less, or a missing file, returns nothing without writing to the console.
    if (target_h <= 0 || !fs::exists(path, missing)) return std::nullopt;
    try {
        Bitmap image = read_image_file(path);
        // An empty decode is turned into an exception, so it is reported like any other read
        // failure.
        if (image.empty()) throw std::runtime_error("empty image");
        if (mirror) image = mirrored(image);
        image = scaled_to_height(image, target_h);
        if (!pad_square) return image;
        // For example, a 105-wide picture at height 210 is centred on a 250-pixel square, since
        // max(105, 210) + 40 = 250.
        return padded_square(image, std::max(image.width, target_h) + 40);
    } catch (const std::exception& error) {
        console("[!] Error loading " + path.string() + ": " + error.what());
        return std::nullopt;
    }
}

Image ImageAssets::get_scaled_club_asset(const fs::path& path, int target_h, bool mirror, bool pad_square) {
    const std::string key = cache_key(path, target_h, mirror, pad_square);
    // A miss loads the picture, and the result is cached even when it is empty.
    if (const Image* hit = cache_.find(key)) return *hit;
    Image image;
    if (auto loaded = load_image_asset(path, target_h, mirror, pad_square)) {
        image = std::make_shared<const Bitmap>(premultiplied(std::move(*loaded)));
    }
    cache_.insert(key, image);
    return image;
}

Image ImageAssets::get_rotated_overhead_asset(int target_h, double face_angle, bool mirror) {
    const fs::path path = path_of("iron_overhead.png");
    // The angle is rounded to a tenth of a degree, so nearby angles share one cache entry. For
    // example, 3.14 and 3.06 both become 3.1. A non-finite angle counts as 0.
    const double rounded = std::isfinite(face_angle) ? std::round(face_angle * 10.0) / 10.0 : 0.0;
    const std::string key = "overhead\x1f" + path.string() + '\x1f' + std::to_string(target_h) +
                            (mirror ? "|m|" : "|-|") + std::to_string(rounded);
    if (const Image* hit = cache_.find(key)) return *hit;
    Image image;
    std::error_code missing;
    if (target_h > 0 && fs::exists(path, missing)) {
        try {
            Bitmap art = read_image_file(path);
            if (art.empty()) throw std::runtime_error("empty image");
            // The artwork is drawn for the other hand.
            if (!mirror) art = mirrored(art);
            art = scaled_to_height(art, target_h);
            // The square's side is the larger of the scaled width and height plus 60, and it is
            // formed before rotation.
            art = padded_square(art, std::max(art.width, art.height) + 60);
            // The mirrored picture is turned the opposite way, so both hands rotate with the face.
            art = rotated(art, mirror ? -rounded : rounded);
            image = std::make_shared<const Bitmap>(premultiplied(std::move(art)));
        } catch (const std::exception& error) {
            // On failure the empty Image is still cached, so a broken file is not read again until
            // it is evicted.
            console(std::string("[!] Error creating overhead asset: ") + error.what());
        }
    }
    cache_.insert(key, image);
    return image;
}

Image ImageAssets::shield(int height) {
    // Shields are cached by height in a map with no eviction, separate from the LRU cache.
    if (const auto found = shields_.find(height); found != shields_.end()) return found->second;
    Image image;
    if (auto loaded = load_image_asset(path_of("tarnwick_shield.png"), height, false, false)) {
        image = std::make_shared<const Bitmap>(premultiplied(std::move(*loaded)));
    }
    shields_.emplace(height, image);
    return image;
}

Image ImageAssets::wordmark() {
    // The optional holds the result once it has been tried, even an empty one, so the lockup is
    // cut at most once.
    if (wordmark_) return *wordmark_;
    Image image;
    const fs::path path = path_of("tarnwick_lockup.png");
    std::error_code missing;
    if (fs::exists(path, missing)) {
        try {
            if (auto cut = cut_wordmark(read_image_file(path))) {
                image = std::make_shared<const Bitmap>(premultiplied(scaled_to_height(*cut, 31)));
            }
        } catch (const std::exception& error) {
            console("[!] Error loading " + path.string() + ": " + error.what());
        }
    }
    wordmark_ = image;
    return image;
}

} // namespace twk::ui
