// nuv_skin_builder <skin.txt> <out.sm2> <out.strings>
//
// Builds the built-in skin: reads its description, draws every picture it
// names from the picture's name, at 100 % and (as name@2x) at 200 %, packs
// description and pictures into one skin file and writes the resource
// script that compiles it in as DEFAULT_SKINFILE of type SKINFILE.
//
// A picture name says what to draw: "<style>-<width>x<height>-<colour>
// [-<glyph>].png" ("round-<side>-..." for circles), "welcome.jpg" for the
// main window's background. Styles: pill, button, slot, round, chip (four
// cells: normal, hot, pressed, disabled), bars, battery, dot (six level
// cells, 0 to 5 steps lit). Drawing is our own anti-aliased shapes, so the
// pictures come out the same on every machine. A name the builder cannot
// draw stops the build with "<skin.txt>:<line>: error: ...".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/Bitmap.h"
#include "platform/image/Encoders.h"
#include "platform/skin/SkinDescription.h"
#include "platform/skin/SkinPackage.h"

namespace {

// Components run from 0 to 1 and are not multiplied by alpha. The default is fully transparent
// black, which is what an undrawn canvas pixel holds.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

Rgba Hex(std::uint32_t rgb, float alpha = 1.0f) {
  return {float((rgb >> 16) & 0xFF) / 255.f, float((rgb >> 8) & 0xFF) / 255.f, float(rgb & 0xFF) / 255.f, alpha};
}

// Blends alpha along with the colour and does not clamp t, so callers keep it between 0 and 1. Hot
// cells, for instance, use t = 0.18 towards white.
Rgba Mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A canvas in logical units drawn at `scale` device pixels per unit.
class Canvas {
 public:
  // px_ is sized from w_ and h_, so it has to stay declared after them. The product is taken in
  // std::size_t. A 432 by 276 picture at scale 2 holds 864 by 552 pixels.
  Canvas(int width, int height, int scale) : w_(width * scale), h_(height * scale), s_(float(scale)), px_(std::size_t(w_) * h_) {}

  // Fills the shape whose signed distance (logical units, negative inside)
  // `sdf` gives, with the colour `paint` gives at a point.
  void Fill(const std::function<float(float, float)>& sdf, const std::function<Rgba(float, float)>& paint) {
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        // Samples at the pixel's centre and goes back to logical units, so shapes are described
        // once and serve both scales.
        const float lx = (float(x) + 0.5f) / s_, ly = (float(y) + 0.5f) / s_;
        // Multiplying by s_ turns the distance into device pixels. A centre on the outline gets
        // 0.5, half a pixel inside gets 1 and half a pixel outside gets 0, so the soft edge stays
        // one device pixel wide at either scale.
        const float coverage = std::clamp(0.5f - sdf(lx, ly) * s_, 0.0f, 1.0f);
        if (coverage <= 0) continue;
        Rgba src = paint(lx, ly);
        src.a *= coverage;
        Rgba& dst = px_[std::size_t(y) * w_ + x];
        // Source-over blending: colours are weighted by alpha, then divided by outA to get back to
        // unmultiplied form. Half-transparent paint over an opaque pixel gives outA = 0.5 + 1 *
        // 0.5 = 1.
        const float outA = src.a + dst.a * (1 - src.a);
        // Transparent paint on an empty pixel would otherwise divide by zero below.
        if (outA <= 0) continue;
        dst.r = (src.r * src.a + dst.r * dst.a * (1 - src.a)) / outA;
        dst.g = (src.g * src.a + dst.g * dst.a * (1 - src.a)) / outA;
        dst.b = (src.b * src.a + dst.b * dst.a * (1 - src.a)) / outA;
        dst.a = outA;
      }
    }
  }
  void Fill(const std::function<float(float, float)>& sdf, Rgba colour) {
    Fill(sdf, [colour](float, float) { return colour; });
  }

  std::unique_ptr<plat::Bitmap> ToBitmap() const {
    auto bitmap = plat::Bitmap::Create(std::uint32_t(w_), std::uint32_t(h_), plat::PixelFormat::Argb32);
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        const Rgba& p = px_[std::size_t(y) * w_ + x];
        auto c = [](float v) { return std::uint32_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
        // Packs alpha in the top byte, then red, green and blue. The colours go out unmultiplied,
        // as Fill keeps them.
        bitmap->SetPixelArgb(std::uint32_t(x), std::uint32_t(y), (c(p.a) << 24) | (c(p.r) << 16) | (c(p.g) << 8) | c(p.b));
      }
    }
    return bitmap;
  }

 private:
  int w_, h_;
  float s_;
  std::vector<Rgba> px_;
};

// Shrinks the box by r, measures the distance to that inner box and takes r off again, which
// rounds the corners. hw and hh are half sizes. With centre 0,0, hw 10, hh 5 and r 2, the point
// (12, 0) gives qx = 4, qy = -3 and a result of 4 - 2 = 2 outside; the centre gives -3 - 2 = -5.
float RoundRectSdf(float x, float y, float cx, float cy, float hw, float hh, float r) {
  const float qx = std::fabs(x - cx) - (hw - r), qy = std::fabs(y - cy) - (hh - r);
  const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
}

float SegmentSdf(float x, float y, float ax, float ay, float bx, float by, float r) {
  const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  // Projects the point on the segment and clamps to its ends, which makes the ends round. The two
  // end points must differ, or this divides by zero.
  const float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.f, 1.f);
  const float ex = px - dx * t, ey = py - dy * t;
  return std::sqrt(ex * ex + ey * ey) - r;
}

// The colour words a picture name may use. ParsePictureName refuses a word that has no entry here.
const std::map<std::string, std::uint32_t>& Colours() {
  static const std::map<std::string, std::uint32_t> colours = {
      {"green", 0x2E9E4F}, {"red", 0xC8373A}, {"blue", 0x2F6FB2}, {"slate", 0x3C5670}, {"navy", 0x1F4468}};
  return colours;
}

// The colour of a state cell: normal, hot, pressed, disabled.
Rgba StateColour(std::uint32_t base, int state) {
  const Rgba c = Hex(base);
  switch (state) {
    case 1: return Mix(c, Hex(0xFFFFFF), 0.18f);
    case 2: return Mix(c, Hex(0x000000), 0.22f);
    case 3: {
      // Disabled cells drop to their brightness and are then mixed half and half with a fixed
      // grey-blue, so the base colour's hue is gone and just its lightness still shows.
      const float grey = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
      return Mix(Rgba{grey, grey, grey, 1}, Hex(0x9AA5B1), 0.5f);
    }
    default: return c;
  }
}

struct PictureSpec {
  std::string style;
  int width = 0, height = 0;
  std::uint32_t colour = 0;
  std::string glyph;
};

// Splits the name at its dashes: "round-32-red-x.png" gives style round, 32 by 32, the red of
// Colours() and glyph x. The style is not checked here; the drawing functions refuse one they do
// not know. On false, spec may be partly filled and must not be used.
bool ParsePictureName(const std::string& name, PictureSpec& spec) {
  std::string stem = name.substr(0, name.rfind('.'));
  std::vector<std::string> parts;
  std::stringstream in(stem);
  for (std::string p; std::getline(in, p, '-');) parts.push_back(p);
  if (parts.size() < 2) return false;
  spec.style = parts[0];
  const std::size_t x = parts[1].find('x');
  // std::stoi throws on text without a number and on overflow. Both become a plain false, so that
  // main can report the description's line.
  try {
    if (x == std::string::npos) {
      spec.width = spec.height = std::stoi(parts[1]);
    } else {
      spec.width = std::stoi(parts[1].substr(0, x));
      spec.height = std::stoi(parts[1].substr(x + 1));
    }
  } catch (...) {
    return false;
  }
  // Bounds the memory of a canvas: with six level cells at 200 % the largest one is 512 * 6 * 2 =
  // 6144 by 1024 pixels.
  if (spec.width < 1 || spec.height < 1 || spec.width > 512 || spec.height > 512) return false;
  if (parts.size() >= 3) {
    auto it = Colours().find(parts[2]);
    if (it == Colours().end()) return false;
    spec.colour = it->second;
  }
  if (parts.size() >= 4) spec.glyph = parts[3];
  return parts.size() <= 4;
}

void DrawGlyph(Canvas& canvas, const std::string& glyph, float cx, float cy, float size) {
  const Rgba white = Hex(0xFFFFFF);
  const float k = size * 0.22f, stroke = std::max(1.0f, size * 0.06f);
  if (glyph == "x") {
    // The smaller of two distances is the union of both shapes. One fill keeps the crossing from
    // being blended twice.
    canvas.Fill([=](float x, float y) { return std::min(SegmentSdf(x, y, cx - k, cy - k, cx + k, cy + k, stroke),
                                                        SegmentSdf(x, y, cx - k, cy + k, cx + k, cy - k, stroke)); }, white);
  } else if (glyph == "minus") {
    canvas.Fill([=](float x, float y) { return SegmentSdf(x, y, cx - k, cy + k * 0.6f, cx + k, cy + k * 0.6f, stroke); }, white);
  } else if (glyph == "pin") {
    canvas.Fill([=](float x, float y) {
      // The absolute difference from the circle's radius turns a disc into a ring, open in the
      // middle.
      const float ring = std::fabs(std::hypot(x - cx, y - (cy - k * 0.35f)) - k * 0.65f) - stroke * 0.8f;
      return std::min(ring, SegmentSdf(x, y, cx, cy + k * 0.3f, cx, cy + k * 1.2f, stroke));
    }, white);
  }
}

// Four state cells of a shape.
bool DrawStateCells(const PictureSpec& spec, Canvas& canvas) {
  const float w = float(spec.width), h = float(spec.height);
  for (int state = 0; state < plat::kSkinMaxStates; ++state) {
    // Cells lie side by side in one picture, so each state shifts its shapes by whole cell widths:
    // state 2 of a 90 wide button starts at x = 180.
    const float ox = w * float(state);
    const Rgba top = Mix(StateColour(spec.colour, state), Hex(0xFFFFFF), 0.12f);
    const Rgba bottom = Mix(StateColour(spec.colour, state), Hex(0x000000), 0.10f);
    auto gradient = [=](float, float y) { return Mix(top, bottom, std::clamp(y / h, 0.f, 1.f)); };
    const float cx = ox + w / 2, cy = h / 2;
    if (spec.style == "round") {
      // The half unit of inset leaves room for the soft edge, which would otherwise touch the
      // neighbouring cell.
      const float r = std::min(w, h) / 2 - 0.5f;
      canvas.Fill([=](float x, float y) { return std::hypot(x - cx, y - cy) - r; }, Hex(0x000000, 0.25f));
      canvas.Fill([=](float x, float y) { return std::hypot(x - cx, y - cy) - (r - 1.0f); }, gradient);
      if (!spec.glyph.empty()) DrawGlyph(canvas, spec.glyph, cx, cy, std::min(w, h));
      continue;
    }
    float radius = 4.f;
    // Equal to the half height of the edge shape below, so the ends become half circles.
    if (spec.style == "pill") radius = h / 2 - 0.5f;
    else if (spec.style == "slot") radius = 5.f;
    else if (spec.style != "button" && spec.style != "chip") return false;
    const Rgba edge = spec.style == "slot" ? Hex(0xFFFFFF, 0.35f) : Hex(0x000000, 0.25f);
    canvas.Fill([=](float x, float y) { return RoundRectSdf(x, y, cx, cy, w / 2 - 0.5f, h / 2 - 0.5f, radius); }, edge);
    // The body covers all but a one unit rim of the edge colour. Its radius is one less as well,
    // which keeps both corners concentric. The std::function conversion gives the two lambdas of
    // the conditional a common type.
    canvas.Fill([=](float x, float y) { return RoundRectSdf(x, y, cx, cy, w / 2 - 1.5f, h / 2 - 1.5f, radius - 1); },
                spec.style == "slot" ? [=](float, float) { return Mix(StateColour(spec.colour, state), Hex(0xFFFFFF), 0.05f); }
                                     : std::function<Rgba(float, float)>(gradient));
    if (spec.style != "chip") {
      // A soft highlight on the upper half.
      canvas.Fill([=](float x, float y) {
        // The larger of two distances is the intersection: the inset shape, cut off below 45 % of
        // the height.
        return std::max(RoundRectSdf(x, y, cx, cy, w / 2 - 2.5f, h / 2 - 2.5f, std::max(radius - 2, 1.f)), y - h * 0.45f);
      }, Hex(0xFFFFFF, 0.10f));
    }
  }
  return true;
}

// Six level cells: 0 to 5 steps lit.
bool DrawLevelCells(const PictureSpec& spec, Canvas& canvas) {
  const float w = float(spec.width), h = float(spec.height);
  const Rgba lit = Hex(0x7CE08A), unlit = Hex(0xFFFFFF, 0.22f);
  for (int step = 0; step < plat::kSkinLevelCells; ++step) {
    const float ox = w * float(step);
    if (spec.style == "bars") {
      for (int bar = 0; bar < 5; ++bar) {
        // Eight units stay free at either side and each bar gives up one unit left and right.
        // Width 40 makes bw = 4.8 and the first bar runs from 9 to 11.8. A cell has to be wider
        // than 26 units for the bars to have any width.
        const float bw = (w - 16) / 5, x0 = ox + 8 + bw * float(bar) + 1, x1 = x0 + bw - 2;
        // Bars share a bottom line and grow by a fifth each: height 30 gives bars 4, 8, 12, 16 and
        // 20 units high.
        const float y1 = h - 5, y0 = y1 - (h - 10) * float(bar + 1) / 5;
        canvas.Fill([=](float x, float y) { return RoundRectSdf(x, y, (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2, 1); },
                    bar < step ? lit : unlit);
      }
    } else if (spec.style == "battery") {
      // The right margin is three units larger because the battery's terminal, drawn next, takes
      // x1 to x1 + 3. That leaves 7 units free on both sides.
      const float x0 = ox + 7, x1 = ox + w - 10, y0 = 6, y1 = h - 6;
      canvas.Fill([=](float x, float y) {
        const float outer = RoundRectSdf(x, y, (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2, 2);
        // Keeps just the points from 0 to 1.2 units inside the outline, so the body is a hollow
        // frame.
        return std::max(outer, -(outer + 1.2f));
      }, Hex(0xFFFFFF, 0.85f));
      canvas.Fill([=](float x, float y) { return RoundRectSdf(x, y, x1 + 1.5f, (y0 + y1) / 2, 1.5f, (y1 - y0) / 4, 0.5f); },
                  Hex(0xFFFFFF, 0.85f));
      for (int seg = 0; seg < 5; ++seg) {
        // Segments sit two units inside the frame with one unit between neighbours. For width 48
        // the body is 31 wide, sw is 27 / 5 = 5.4 and each segment is 4.4 wide.
        const float sw = (x1 - x0 - 4) / 5, sx0 = x0 + 2 + sw * float(seg) + 0.5f, sx1 = sx0 + sw - 1;
        canvas.Fill([=](float x, float y) { return RoundRectSdf(x, y, (sx0 + sx1) / 2, (y0 + y1) / 2, (sx1 - sx0) / 2, (y1 - y0) / 2 - 2, 0.5f); },
                    seg < step ? lit : unlit);
      }
    } else if (spec.style == "dot") {
      const float cx = ox + w / 2, cy = h / 2, r = std::min(w, h) / 2 - 6;
      // One dot cannot show a count: steps 1 to 5 look alike and step 0 is unlit.
      canvas.Fill([=](float x, float y) { return std::hypot(x - cx, y - cy) - r; }, step > 0 ? lit : unlit);
    } else {
      return false;
    }
  }
  return true;
}

// The main window's background: a deep blue field with a lighter title band.
std::unique_ptr<plat::Bitmap> DrawWelcome(int width, int height, int scale) {
  Canvas canvas(width, height, scale);
  const float w = float(width), h = float(height);
  const Rgba top = Hex(0x1D4A75), bottom = Hex(0x0F2740);
  // The rectangle reaches two units past each side, so the whole canvas becomes opaque before the
  // translucent shapes go on top.
  canvas.Fill([=](float x, float y) { return RoundRectSdf(x, y, w / 2, h / 2, w / 2 + 2, h / 2 + 2, 0); },
              [=](float, float y) { return Mix(top, bottom, y / h); });
  // Both circles have their centres outside the canvas, so just an arc shows. At 432 by 276 this
  // one is centred at (367.2, 289.8) with radius 151.8.
  canvas.Fill([=](float x, float y) { return std::hypot(x - w * 0.85f, y - h * 1.05f) - h * 0.55f; }, Hex(0xFFFFFF, 0.05f));
  canvas.Fill([=](float x, float y) { return std::hypot(x - w * 0.05f, y + h * 0.2f) - h * 0.45f; }, Hex(0xFFFFFF, 0.04f));
  canvas.Fill([=](float x, float y) { return RoundRectSdf(x, y, w / 2, 22, w / 2 + 2, 22, 0); },
              [=](float, float y) { return Mix(Hex(0x2C628F), Hex(0x214F78), y / 44); });
  canvas.Fill([=](float x, float y) { return RoundRectSdf(x, y, w / 2, 44.5f, w / 2 + 2, 0.5f, 0); }, Hex(0x6FA8D8, 0.6f));
  // Panels behind the status row and the slots.
  canvas.Fill([=](float x, float y) { return RoundRectSdf(x, y, 124, 66, 116, 16, 6); }, Hex(0x000000, 0.18f));
  // These panels use fixed logical coordinates, here x 8 to 216 and y 132 to 232, and do not
  // follow width and height.
  canvas.Fill([=](float x, float y) { return RoundRectSdf(x, y, 112, 182, 104, 50, 8); }, Hex(0x000000, 0.12f));
  // A small mark at the left of the title band.
  canvas.Fill([=](float x, float y) {
    return std::min(std::hypot(x - 24, y - 22) - 8, SegmentSdf(x, y, 36, 22, 120, 22, 1.5f));
  }, Hex(0xBFDFF7, 0.9f));
  return canvas.ToBitmap();
}

std::unique_ptr<plat::Bitmap> DrawPicture(const std::string& name, int scale, std::string& why) {
  if (name == "welcome.jpg") return DrawWelcome(432, 276, scale);
  PictureSpec spec;
  if (!ParsePictureName(name, spec)) {
    why = "cannot tell what to draw from the picture name " + name;
    return nullptr;
  }
  // The same test picks the cell count and the drawing function, which must agree because the
  // canvas is exactly that many cells wide. An unknown style goes to DrawStateCells, which refuses
  // it.
  const bool levels = spec.style == "bars" || spec.style == "battery" || spec.style == "dot";
  const int cells = levels ? plat::kSkinLevelCells : plat::kSkinMaxStates;
  Canvas canvas(spec.width * cells, spec.height, scale);
  const bool ok = levels ? DrawLevelCells(spec, canvas) : DrawStateCells(spec, canvas);
  if (!ok) {
    why = "no drawing style \"" + spec.style + "\" for " + name;
    return nullptr;
  }
  return canvas.ToBitmap();
}

bool Encode(const plat::Bitmap& bitmap, const std::string& name, std::string& out) {
  // The ending alone picks the format, and the comparison is case-sensitive: anything but ".jpg"
  // is encoded as PNG.
  const bool jpeg = name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
  std::vector<std::uint8_t> bytes;
  plat::EncoderParameters parameters;
  if (jpeg) parameters.quality = 92;
  if (plat::EncodeImage(bitmap, jpeg ? "image/jpeg" : "image/png", parameters, bytes) != plat::ImageStatus::Ok) {
    return false;
  }
  out.assign(bytes.begin(), bytes.end());
  return true;
}

bool WriteOut(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Closing first flushes the buffer, so a write that fails late, as on a full disk, still shows
  // in the result.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

// Returns 2 for wrong usage, 1 for any reported error and 0 on success. Output files are opened
// after all pictures are drawn and packed, so an error in the description leaves earlier outputs
// untouched.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: nuv_skin_builder <skin.txt> <out.sm2> <out.strings>\n";
    return 2;
  }
  const std::filesystem::path source = argv[1], packed = argv[2], script = argv[3];
  std::ifstream in(source, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Catches a file that could not be opened. An empty file passes and reaches the parser as empty
  // text.
  if (!in) {
    std::cerr << source.string() << ": error: cannot read the description\n";
    return 1;
  }
  plat::SkinDescription description;
  plat::SkinError error;
  if (!plat::ParseSkinDescription(text.str(), source.string(), description, error)) {
    std::cerr << error.Text() << " (error)\n";
    return 1;
  }
  std::vector<plat::SkinPackageEntry> entries{{std::string(plat::kSkinDescriptionEntry), text.str()}};
  std::map<std::string, bool> done;
  for (const plat::SkinPictureRef& ref : description.pictures) {
    // A picture referenced several times is drawn and packed once; an error names the line of its
    // first reference.
    if (done[ref.name]) continue;
    done[ref.name] = true;
    for (int scale : {1, 2}) {
      std::string why;
      const auto bitmap = DrawPicture(ref.name, scale, why);
      const std::string name = scale == 1 ? ref.name : plat::SkinDoubleScaleName(ref.name);
      std::string bytes;
      if (!bitmap || !Encode(*bitmap, name, bytes)) {
        // DrawPicture fills why when it fails. An empty why therefore means that the encoder
        // failed.
        std::cerr << source.string() << ":" << ref.line << ": error: " << (why.empty() ? "cannot encode " + name : why) << "\n";
        return 1;
      }
      entries.push_back({name, std::move(bytes)});
    }
  }
  const std::string package = plat::WriteSkinPackage(entries);
  if (package.empty()) {
    std::cerr << source.string() << ": error: the pictures do not fit one skin file\n";
    return 1;
  }
  // Names the package without its directory, so the resource compiler has to find it by file name
  // alone.
  const std::string resource = "# Generated by nuv_skin_builder from " + source.string() +
                               "\nresource SKINFILE DEFAULT_SKINFILE \"" + packed.filename().string() + "\"\n";
  if (!WriteOut(packed, package) || !WriteOut(script, resource)) {
    std::cerr << packed.string() << ": error: cannot write the skin\n";
    return 1;
  }
  return 0;
}
