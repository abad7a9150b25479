// The documents of the library, built through the model and saved by the
// package writer: gradient presets of the background layer and the gradient
// browser ("Styles/Gradients/NNN.plist"), style packages
// ("Styles/<category>/<name>.vlstyle") and sample documents
// ("Templates/<category>/<name>.vel3") and the items of a template set
// ("Designs/<set>/<name>.vel3"). Their previews come from our page rendering.
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ArchiveKeys.h"
#include "ContentGenerator.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VLShape.h"
#include "Platform/Graphics/Gradient.h"

namespace content {
namespace {

using vl::Color;
using LayerPtr = std::shared_ptr<VL3Layer>;

vl::AttributedString headlineText(const std::string& text, double size, bool bold) {
  vl::FontDescriptor font;
  font.family = "DejaVu Sans";
  font.postScriptName = bold ? "DejaVuSans-Bold" : "DejaVuSans";
  font.bold = bold;
  font.size = size;
  vl::TextAttributes attributes;
  attributes.font = font;
  return vl::AttributedString(text, attributes);
}

void place(VL3Layer& layer, const vl::Rect& frame, const std::string& title, int64_t tag) {
  layer.setSize(frame.size);
  layer.setOriginPoint(frame.origin);
  layer.setTitle(title);
  layer.setTag(tag);
}

void solid(VL3StyleUnit2D& style, const Color& colour) {
  style.setFillType(VL3FillTypeColor);
  style.gradientUnit()->setIsGradient(false);
  style.gradientUnit()->setColor(colour);
  style.strokeUnit()->setIsStroke(false);
}

void gradient(VL3StyleUnit2D& style, int32_t type, double angle, std::vector<Color> colours) {
  style.setFillType(VL3FillTypeGradient);
  style.gradientUnit()->setIsGradient(true);
  style.gradientUnit()->setType(type);
  style.gradientUnit()->setAngle(angle);
  style.gradientUnit()->setGradient(vl::Gradient(colours));
}

void stroke(VL3StyleUnit2D& style, std::vector<std::pair<Color, double>> strokes) {
  vl::Array list;
  for (const auto& [colour, width] : strokes) list.push_back(vl::Value(VL3StrokeUnit::strokeWithColor(colour, width)));
  style.strokeUnit()->setStrokeList(list);
  style.strokeUnit()->setIsStroke(true);
}

// Colour, blur and offset of a drop or inner shadow (both are shadow units).
void shade(VL3ShadowUnit& unit, const Color& colour, double blur, double offset) {
  unit.setColor(colour);
  unit.setBlur(blur);
  unit.setOffset(offset);
}

void shadow(VL3StyleUnit2D& style, const Color& colour, double blur, double offset, double azimuth) {
  shade(*style.shadowUnit(), colour, blur, offset);
  style.shadowUnit()->setAzimuth(azimuth);
  style.setIsShadow(true);
}

void glow(VL3StyleUnit2D& style, const Color& colour, double width, double blur) {
  VL3GlowUnit& g = *style.glowUnit();
  g.setColor(colour);
  g.setIsTint(false);
  g.setWidth(width);
  g.setBlur(blur);
  style.setIsGlow(true);
}

void innerShadow(VL3StyleUnit2D& style, const Color& colour, double width, double blur, double offset) {
  VL3InnerShadowUnit& inner = *style.innerShadowUnit();
  shade(inner, colour, blur, offset);
  inner.setWidth(width);
  inner.setIsInnerShadow(true);
  style.setIsInnerShadow(true);
}

void texture(Library& library, VL3StyleUnit2D& style, const std::string& relative, double scale) {
  style.setFillType(VL3FillTypeTexture);
  style.textureUnit()->setType(VL3TextureUnit::kTile);
  style.textureUnit()->setTextureScale(scale);
  style.textureUnit()->setDataRef(library.contentFile(relative));
}

LayerPtr textLayer(const std::string& text, double size, bool bold, const vl::Rect& frame, const std::string& title,
                   int64_t tag) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(headlineText(text, size, bold)));
  place(*layer, frame, title, tag);
  return layer;
}

LayerPtr shapeLayer(int type, const vl::Rect& frame, const std::string& title, int64_t tag) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(type)));
  place(*layer, frame, title, tag);
  return layer;
}

// Saves the document as a package and adds its page preview to the sheet.
void savePackage(Library& library, VL3Document& document, const std::string& path, const std::string& caption) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string error;
  if (!document.writeToPath(path, VL3Document::nativeType, &error)) {
    library.fail("cannot save " + path + ": " + error);
    return;
  }
  library.addToSheet(caption, QImage(QString::fromStdString(path + "/Quicklook/Preview.png")));
}

struct GradientPreset {
  const char* name;
  int32_t type;
  double angle;
  std::vector<Color> colours;
};

std::vector<GradientPreset> gradientPresets() {
  const int32_t L = VL3GradientUnit::kLinear, R = VL3GradientUnit::kRadial, O = VL3GradientUnit::kOval;
  return {
      {"Sunrise", L, 90, {Color::rgb(0.98, 0.45, 0.2), Color::rgb(1, 0.85, 0.45)}},
      {"Ocean", L, 90, {Color::rgb(0.02, 0.2, 0.45), Color::rgb(0.2, 0.65, 0.8)}},
      {"Forest", L, 90, {Color::rgb(0.05, 0.25, 0.1), Color::rgb(0.45, 0.7, 0.3)}},
      {"Lavender", L, 45, {Color::rgb(0.45, 0.35, 0.75), Color::rgb(0.9, 0.8, 0.95)}},
      {"Steel", L, 90, {Color::rgb(0.25, 0.28, 0.32), Color::rgb(0.8, 0.82, 0.86), Color::rgb(0.35, 0.38, 0.42)}},
      {"Gold", L, 90, {Color::rgb(0.5, 0.32, 0.05), Color::rgb(1, 0.88, 0.45), Color::rgb(0.6, 0.4, 0.1)}},
      {"Rainbow", L, 0,
       {Color::rgb(0.9, 0.1, 0.1), Color::rgb(1, 0.6, 0), Color::rgb(1, 0.95, 0.1), Color::rgb(0.2, 0.8, 0.2),
        Color::rgb(0.1, 0.4, 0.95), Color::rgb(0.5, 0.15, 0.7)}},
      {"Spotlight", R, 0, {Color::rgb(1, 0.98, 0.9), Color::rgb(0.2, 0.18, 0.15)}},
      {"Night", R, 0, {Color::rgb(0.15, 0.2, 0.45), Color::rgb(0.02, 0.02, 0.08)}},
      {"Rose", O, 0, {Color::rgb(1, 0.85, 0.9), Color::rgb(0.8, 0.2, 0.4)}},
      {"Mint", L, 135, {Color::rgb(0.7, 0.95, 0.85), Color::rgb(0.1, 0.6, 0.5)}},
      {"Candy", L, 45, {Color::rgb(1, 0.4, 0.7), Color::rgb(0.5, 0.8, 1)}},
      {"Fire", L, 90, {Color::rgb(0.5, 0, 0), Color::rgb(1, 0.35, 0), Color::rgb(1, 0.9, 0.3)}},
      {"Ice", R, 0, {Color::rgb(1, 1, 1), Color::rgb(0.6, 0.85, 1)}},
      {"Dusk", L, 90, {Color::rgb(0.15, 0.1, 0.3), Color::rgb(0.85, 0.4, 0.45), Color::rgb(1, 0.75, 0.5)}},
      {"Sand", L, 60, {Color::rgb(0.85, 0.7, 0.5), Color::rgb(0.98, 0.92, 0.8)}},
      {"Charcoal", O, 0, {Color::rgb(0.45, 0.45, 0.48), Color::rgb(0.1, 0.1, 0.12)}},
      // The background of a new background layer: a soft light-grey sky.
      {"Soft Light", L, 90, {Color::rgb(0.78, 0.82, 0.88), Color::rgb(0.98, 0.98, 1)}},
  };
}

struct Style {
  const char* category;
  const char* name;
  std::function<void(Library&, VL3StyleUnit2D&)> look;
  bool darkPage = false;
};

std::vector<Style> styles() {
  const Color black = Color::rgb(0, 0, 0), white = Color::rgb(1, 1, 1);
  return {
      {"Classic", "Outline",
       [=](Library&, VL3StyleUnit2D& s) {
         solid(s, white);
         stroke(s, {{black, 4}});
       }},
      {"Classic", "Shadowed",
       [=](Library&, VL3StyleUnit2D& s) {
         solid(s, Color::rgb(0.85, 0.15, 0.1));
         shadow(s, Color::rgb(0, 0, 0, 0.7), 4, 6, 0.375);
       }},
      {"Classic", "Embossed",
       [=](Library&, VL3StyleUnit2D& s) {
         solid(s, Color::rgb(0.62, 0.64, 0.68));
         innerShadow(s, Color::rgb(0.1, 0.1, 0.15, 0.9), 3, 3, 3);
         stroke(s, {{Color::rgb(0.92, 0.93, 0.95), 1.5}});
       }},
      {"Classic", "Double Outline",
       [=](Library&, VL3StyleUnit2D& s) {
         solid(s, Color::rgb(1, 0.85, 0.2));
         stroke(s, {{Color::rgb(0.1, 0.1, 0.4), 3}, {white, 4}, {Color::rgb(0.1, 0.1, 0.4), 3}});
       }},
      {"Metal", "Chrome",
       [=](Library&, VL3StyleUnit2D& s) {
         gradient(s, VL3GradientUnit::kLinear, 90,
                  {Color::rgb(0.2, 0.22, 0.25), Color::rgb(0.95, 0.96, 1), Color::rgb(0.35, 0.37, 0.4),
                   Color::rgb(0.85, 0.87, 0.9)});
         stroke(s, {{Color::rgb(0.15, 0.15, 0.18), 2}});
         shadow(s, Color::rgb(0, 0, 0, 0.5), 3, 3, 0.375);
       }},
      {"Metal", "Gold",
       [=](Library&, VL3StyleUnit2D& s) {
         gradient(s, VL3GradientUnit::kLinear, 90,
                  {Color::rgb(0.45, 0.28, 0.02), Color::rgb(1, 0.9, 0.5), Color::rgb(0.65, 0.42, 0.08)});
         stroke(s, {{Color::rgb(0.35, 0.2, 0), 2}});
       }},
      {"Metal", "Shaded Silver",
       [=](Library& library, VL3StyleUnit2D& s) {
         s.setFillType(VL3FillTypeShading);
         s.shaderUnit()->setPathToShaderFile(library.contentFile("Shaders/Metal/Silver.xml"));
       }},
      {"Glow", "Neon",
       [=](Library&, VL3StyleUnit2D& s) {
         solid(s, Color::rgb(0.85, 1, 1));
         glow(s, Color::rgb(0.1, 0.85, 1), 6, 6);
       },
       true},
      {"Glow", "Soft Glow",
       [=](Library&, VL3StyleUnit2D& s) {
         solid(s, white);
         glow(s, Color::rgb(1, 0.8, 0.2), 4, 8);
       },
       true},
      {"Glow", "Fire",
       [=](Library&, VL3StyleUnit2D& s) {
         gradient(s, VL3GradientUnit::kLinear, 90, {Color::rgb(0.8, 0.05, 0), Color::rgb(1, 0.6, 0), Color::rgb(1, 0.95, 0.4)});
         glow(s, Color::rgb(1, 0.3, 0), 3, 6);
       },
       true},
      {"Color", "Rainbow",
       [=](Library&, VL3StyleUnit2D& s) {
         gradient(s, VL3GradientUnit::kLinear, 0,
                  {Color::rgb(0.9, 0.1, 0.1), Color::rgb(1, 0.6, 0), Color::rgb(1, 0.95, 0.1), Color::rgb(0.2, 0.8, 0.2),
                   Color::rgb(0.1, 0.4, 0.95), Color::rgb(0.5, 0.15, 0.7)});
       }},
      {"Color", "Sunset",
       [=](Library&, VL3StyleUnit2D& s) {
         gradient(s, VL3GradientUnit::kRadial, 0, {Color::rgb(1, 0.85, 0.3), Color::rgb(0.9, 0.25, 0.35)});
         stroke(s, {{Color::rgb(0.4, 0.05, 0.15), 2}});
       }},
      {"Texture", "Wood",
       [=](Library& library, VL3StyleUnit2D& s) {
         texture(library, s, "Textures/Wood/wood_oak.jpg", 1);
         stroke(s, {{Color::rgb(0.25, 0.12, 0.04), 2}});
         shadow(s, Color::rgb(0, 0, 0, 0.6), 3, 4, 0.375);
       }},
      {"Texture", "Marble",
       [=](Library& library, VL3StyleUnit2D& s) {
         texture(library, s, "Textures/Stones/marble_white.jpg", 1);
         innerShadow(s, Color::rgb(0, 0, 0, 0.6), 2, 2, 2);
         stroke(s, {{Color::rgb(0.3, 0.32, 0.36), 2}});
       }},
      {"Texture", "Faded",
       [=](Library&, VL3StyleUnit2D& s) {
         solid(s, Color::rgb(0.1, 0.3, 0.7));
         s.maskUnit()->setDataRef("Masks/Mask14.jpg");
         s.maskUnit()->setIsMask(true);
       }},
  };
}

}  // namespace

void writeGradients(Library& library) {
  const std::vector<GradientPreset> presets = gradientPresets();
  for (size_t i = 0; i < presets.size(); ++i) {
    const GradientPreset& p = presets[i];
    VL3GradientUnit unit;
    unit.setIsGradient(true);
    unit.setType(p.type);
    unit.setAngle(p.angle);
    unit.setGradient(vl::Gradient(p.colours));
    char stem[32];
    std::snprintf(stem, sizeof stem, "%03zu", i + 1);
    const std::string path = library.contentFile(std::string("Styles/Gradients/") + stem + ".plist");
    if (!library.writePropertyList(path, unit.serialize())) continue;
    library.name("LocalizableNames", stem, p.name);
    // The preset as the background of a page, through the same reader the
    // new-background command uses.
    VL3Document page;
    page.setSize({160, 120});
    if (page.addLayerWithStyleUnitAtPath(path, p.name, VL3LayerTagBackground) < 0) {
      library.fail("the gradient preset " + path + " does not make a layer");
      continue;
    }
    // The page preview goes into the preset, where the gradient browser shows it.
    std::optional<vl::Data> png = page.previewDocumentDataWithFitSize(160, 1);
    if (!png) {
      library.fail("no preview for the gradient preset " + path);
      continue;
    }
    vl::Value stored = unit.serialize();
    stored.mutableDictionary()[key_layerPreviewImage] = vl::Value(*png);
    library.writePropertyList(path, stored);
    library.addToSheet(std::string(stem) + " " + p.name, QImage::fromData(QByteArray(reinterpret_cast<const char*>(png->data()), static_cast<qsizetype>(png->size()))));
  }
  library.name("LocalizableIcons", "Gradients", "Gradients");
}

void writeStyles(Library& library) {
  for (const Style& s : styles()) {
    VL3Document document;
    document.setSize({360, 140});
    if (s.darkPage) {
      LayerPtr ground = shapeLayer(VLShape::kRectangleType, {{0, 0}, {360, 140}}, "Background", VL3LayerTagBackground);
      solid(*ground->styleUnit2D(), Color::rgb(0.06, 0.06, 0.12));
      document.addLayer(ground);
    }
    LayerPtr text = textLayer("Style", 96, true, {{30, 25}, {300, 90}}, "Style", VL3LayerTagUserLayer);
    s.look(library, *text->styleUnit2D());
    document.addLayer(text);
    const std::string relative = std::string("Styles/") + s.category + "/" + s.name + ".vlstyle";
    savePackage(library, document, library.contentFile(relative), s.name);
    library.name("LocalizableNames", s.name, s.name);
    library.name("LocalizableIcons", s.category, s.category);
  }
}

void writeTemplates(Library& library) {
  const Color white = Color::rgb(1, 1, 1);
  // Sample documents lie in category folders below "Templates" (the welcome
  // window lists them by category); the items of a template set lie in the
  // set's folder below "Designs", each with a preview "<name>.png" beside it.
  struct Template {
    const char* folder;  // below Content/
    const char* name;
    vl::Size page;
    std::function<void(Library&, VL3Document&)> build;
  };
  const std::vector<Template> templates = {
      {"Templates/Headlines", "Headline", {600, 300},
       [=](Library&, VL3Document& d) {
         LayerPtr ground = shapeLayer(VLShape::kRectangleType, {{0, 0}, {600, 300}}, "Background", VL3LayerTagBackground);
         gradient(*ground->styleUnit2D(), VL3GradientUnit::kLinear, 90, {Color::rgb(0.05, 0.1, 0.3), Color::rgb(0.2, 0.5, 0.8)});
         d.addLayer(ground);
         LayerPtr title = textLayer("Headline", 120, true, {{40, 120}, {520, 130}}, "Headline", VL3LayerTagUserLayer);
         gradient(*title->styleUnit2D(), VL3GradientUnit::kLinear, 90, {Color::rgb(1, 0.75, 0.2), Color::rgb(1, 1, 0.85)});
         shadow(*title->styleUnit2D(), Color::rgb(0, 0, 0, 0.6), 4, 5, 0.375);
         d.addLayer(title);
         LayerPtr line = textLayer("and a line below it", 40, false, {{110, 50}, {380, 45}}, "Subtitle", VL3LayerTagUserLayer);
         solid(*line->styleUnit2D(), white);
         d.addLayer(line);
       }},
      {"Templates/Badges", "Badge", {300, 300},
       [=](Library&, VL3Document& d) {
         LayerPtr seal = shapeLayer(33, {{20, 20}, {260, 260}}, "Seal", 0);
         gradient(*seal->styleUnit2D(), VL3GradientUnit::kRadial, 0, {Color::rgb(0.95, 0.2, 0.2), Color::rgb(0.55, 0.02, 0.05)});
         stroke(*seal->styleUnit2D(), {{Color::rgb(1, 0.85, 0.3), 4}});
         shadow(*seal->styleUnit2D(), Color::rgb(0, 0, 0, 0.5), 5, 5, 0.375);
         d.addLayer(seal);
         LayerPtr ring = shapeLayer(17, {{70, 70}, {160, 160}}, "Ring", 0);
         solid(*ring->styleUnit2D(), Color::rgb(1, 0.95, 0.85));
         d.addLayer(ring);
         LayerPtr text = textLayer("SALE", 64, true, {{90, 120}, {120, 60}}, "Badge Text", VL3LayerTagUserLayer);
         solid(*text->styleUnit2D(), Color::rgb(0.7, 0.05, 0.1));
         d.addLayer(text);
       }},
      {"Templates/Labels", "Label", {400, 200},
       [=](Library& library, VL3Document& d) {
         LayerPtr card = shapeLayer(22, {{20, 20}, {360, 160}}, "Label", 0);
         texture(library, *card->styleUnit2D(), "Textures/Paper/paper_kraft.jpg", 1);
         stroke(*card->styleUnit2D(), {{Color::rgb(0.35, 0.2, 0.1), 3}});
         d.addLayer(card);
         LayerPtr text = textLayer("Homemade", 60, true, {{60, 80}, {280, 70}}, "Label Text", VL3LayerTagUserLayer);
         solid(*text->styleUnit2D(), Color::rgb(0.25, 0.12, 0.05));
         d.addLayer(text);
         LayerPtr small = textLayer("since 2026", 28, false, {{130, 40}, {140, 32}}, "Small Text", VL3LayerTagUserLayer);
         solid(*small->styleUnit2D(), Color::rgb(0.25, 0.12, 0.05));
         d.addLayer(small);
       }},
      {"Designs/starter", "Poster", {400, 560},
       [=](Library&, VL3Document& d) {
         LayerPtr ground = shapeLayer(VLShape::kRectangleType, {{0, 0}, {400, 560}}, "Background", VL3LayerTagBackground);
         gradient(*ground->styleUnit2D(), VL3GradientUnit::kRadial, 0, {Color::rgb(1, 0.9, 0.5), Color::rgb(0.9, 0.35, 0.1)});
         d.addLayer(ground);
         LayerPtr star = shapeLayer(30, {{80, 200}, {240, 240}}, "Star", 0);
         solid(*star->styleUnit2D(), white);
         glow(*star->styleUnit2D(), Color::rgb(1, 0.95, 0.6), 6, 8);
         d.addLayer(star);
         LayerPtr title = textLayer("POSTER", 90, true, {{40, 60}, {320, 100}}, "Title", VL3LayerTagUserLayer);
         solid(*title->styleUnit2D(), Color::rgb(0.35, 0.08, 0.02));
         d.addLayer(title);
       }},
      {"Designs/starter", "Sticker", {300, 300},
       [=](Library&, VL3Document& d) {
         LayerPtr disc = shapeLayer(17, {{20, 20}, {260, 260}}, "Disc", 0);
         solid(*disc->styleUnit2D(), Color::rgb(0.15, 0.55, 0.35));
         stroke(*disc->styleUnit2D(), {{white, 6}});
         shadow(*disc->styleUnit2D(), Color::rgb(0, 0, 0, 0.5), 4, 4, 0.375);
         d.addLayer(disc);
         LayerPtr text = textLayer("FRESH", 60, true, {{60, 115}, {180, 70}}, "Sticker Text", VL3LayerTagUserLayer);
         solid(*text->styleUnit2D(), white);
         d.addLayer(text);
       }},
  };
  for (const Template& t : templates) {
    VL3Document document;
    document.setSize(t.page);
    t.build(library, document);
    const std::string folder = library.contentFile(t.folder);
    savePackage(library, document, folder + "/" + t.name + ".vel3", t.name);
    library.name("LocalizableNames", t.name, t.name);
    const std::filesystem::path relative(t.folder);
    if (*relative.begin() == "Templates") {
      library.name("LocalizableNames", relative.filename().string(), relative.filename().string());
    } else {
      const QImage preview(QString::fromStdString(folder + "/" + t.name + ".vel3/Quicklook/Preview.png"));
      library.writeImage(folder + "/" + t.name + ".png", preview.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
  }
  library.name("LocalizableNames", "Background", "Background");
}

}  // namespace content
