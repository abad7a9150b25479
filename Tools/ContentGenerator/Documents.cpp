// The documents of the library, built through the model and saved by the
// package writer: gradient presets of the background layer and the gradient
// browser ("Styles/Gradients/NNN.plist"), style packages
// ("Styles/<category>/<name>.vlstyle") and sample documents
// ("Templates/<category>/<name>.vel3") and the items of a template set
// ("Designs/<set>/<name>.vel3"). Their previews come from our page rendering.
#include <QImage>

#include <algorithm>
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
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3DataProvider3D.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "VLEnvironment.h"
#include "VLWorkspace.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VLShape.h"
#include "Platform/Graphics/Gradient.h"

namespace content {
namespace {

using vl::Color;
using LayerPtr = std::shared_ptr<VL3Layer>;

// The library's fonts: free fonts of the Debian packages the set-up
// installs ("fonts-dejavu-core", "fonts-urw-base35").
struct Face {
  const char* family;
  const char* postScriptName;
  bool bold;
};
const Face kSans{"DejaVu Sans", "DejaVuSans", false};
const Face kSansBold{"DejaVu Sans", "DejaVuSans-Bold", true};
const Face kSerifBold{"DejaVu Serif", "DejaVuSerif-Bold", true};
const Face kGothic{"URW Gothic", "URWGothic-Demi", true};
const Face kRoman{"C059", "C059-Bold", true};
const Face kBookman{"URW Bookman", "URWBookman-Demi", true};
const Face kNarrow{"Nimbus Sans Narrow", "NimbusSansNarrow-Bold", true};

vl::AttributedString headlineText(const std::string& text, double size, const Face& face) {
  vl::FontDescriptor font;
  font.family = face.family;
  font.postScriptName = face.postScriptName;
  font.bold = face.bold;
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
                   int64_t tag, const Face* face = nullptr) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(headlineText(text, size, face ? *face : bold ? kSansBold : kSans)));
  place(*layer, frame, title, tag);
  return layer;
}

// A 3D look: a material preset of the library (with its lights), the depth
// and bevel of the extrusion, and a soft shadow on the wall behind.
struct Look3D {
  const char* material;  // "category/file" of 3DMaterials
  double depth, chamfer;
  int64_t chamferShape;
  bool glow = false;
};

LayerPtr textLayer3D(Library& library, const std::string& text, const Face& face, const vl::Rect& frame,
                     const std::string& title, const Look3D& look) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init3D();
  layer->setDataSource(VL3TextDataSource::initWithText(headlineText(text, 72, face)));
  place(*layer, frame, title, VL3LayerTagUserLayer);
  VL3StyleUnit3D& style = *layer->styleUnit3D();
  VL3MaterialUnit3D& material = *style.materialUnit();
  material.setMaterialTemplate(std::string(look.material));
  if (!material.loadFromFile(look.material)) library.fail(std::string("no material preset ") + look.material);
  if (const std::shared_ptr<VL3DataProvider3D>& geometry = layer->dataProvider3D()) {
    geometry->setDepth(look.depth);
    geometry->setChamfer(look.chamfer);
    geometry->setChamferShape(look.chamferShape);
  } else {
    library.fail("the 3D layer " + title + " has no geometry");
  }
  style.shadowUnit()->setShowShadow(true);
  style.shadowUnit()->setColor(Color::rgb(0, 0, 0, 0.55));
  style.shadowUnit()->setLightPosition({30, 50});
  if (look.glow) {
    style.glowUnit()->setShowGlowEffect(true);
    style.glowUnit()->setGlowEffectBrightness(0.6f);
    style.glowUnit()->setGlowEffectOpacity(0.6f);
  }
  return layer;
}

LayerPtr shapeLayer(int type, const vl::Rect& frame, const std::string& title, int64_t tag) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(type)));
  place(*layer, frame, title, tag);
  return layer;
}

// Saves the document as a package (the document, its resources and the
// "Quicklook" previews) and adds its page preview to the sheet. The previews
// are smaller than a saved document's: the library's cells show them at a
// few hundred pixels, and the largest pictures cost most of the generation.
void savePackage(Library& library, VL3Document& document, const std::string& path, const std::string& caption) {
  constexpr int kPNG = 4, kJPEG = 3;  // the preview encodings of the package writer
  const vl::Size size = document.size();
  const double f = std::max(1.0, size.height > 0 ? size.width / size.height : 1.0);
  vl::LogCapture log;
  std::optional<vl::Data> data = document.documentData();
  std::optional<vl::Data> preview = document.previewDocumentDataWithFitSize(400 * f, kPNG, 1);
  std::optional<vl::Data> thumbnail = document.previewDocumentDataWithFitSize(200 * f, kJPEG, 1);
  if (!data || !preview || !thumbnail) {
    library.fail("cannot save " + path);
    return;
  }
  auto package = vl::FileWrapper::makeDirectory();
  package->addRegularFile(std::move(*data), "doc.thread");
  document.copyDocumentResourcesToFileWrapper(package);
  auto quicklook = vl::FileWrapper::makeDirectory();
  quicklook->setPreferredFilename("Quicklook");
  quicklook->addRegularFile(std::move(*preview), "Preview.png");
  quicklook->addRegularFile(std::move(*thumbnail), "Thumbnail.jpg");
  package->addFileWrapper(quicklook);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (!package->writeToPath(path, false)) {
    library.fail("cannot save " + path);
    return;
  }
  for (const std::string& line : std::vector<std::string>(log.lines())) library.fail("saving " + path + " logs: " + line);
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
      {"Classic", "Letterpress",
       [=](Library&, VL3StyleUnit2D& s) {
         solid(s, Color::rgb(0.56, 0.6, 0.68));
         innerShadow(s, Color::rgb(0.05, 0.05, 0.1, 0.85), 2, 2, 2);
         shadow(s, Color::rgb(1, 1, 1, 0.9), 0, 1.5, 0.75);
       }},
      {"Classic", "Retro Drop",
       [=](Library&, VL3StyleUnit2D& s) {
         solid(s, Color::rgb(1, 0.78, 0.15));
         stroke(s, {{Color::rgb(0.15, 0.1, 0.3), 3}});
         shadow(s, Color::rgb(0.85, 0.2, 0.35, 1), 0, 7, 0.375);
       }},
      {"Metal", "Copper",
       [=](Library&, VL3StyleUnit2D& s) {
         gradient(s, VL3GradientUnit::kLinear, 90,
                  {Color::rgb(0.45, 0.18, 0.06), Color::rgb(1, 0.72, 0.5), Color::rgb(0.6, 0.28, 0.12)});
         stroke(s, {{Color::rgb(0.3, 0.1, 0.03), 2}});
         shadow(s, Color::rgb(0, 0, 0, 0.5), 3, 3, 0.375);
       }},
      {"Metal", "Brushed",
       [=](Library& library, VL3StyleUnit2D& s) {
         texture(library, s, "Textures/Metal/metal_brushed.jpg", 1);
         innerShadow(s, Color::rgb(0, 0, 0, 0.5), 2, 2, 2);
         stroke(s, {{Color::rgb(0.25, 0.27, 0.3), 2}});
       }},
      {"Metal", "Shaded Gold",
       [=](Library& library, VL3StyleUnit2D& s) {
         s.setFillType(VL3FillTypeShading);
         s.shaderUnit()->setPathToShaderFile(library.contentFile("Shaders/Metal/Gold.xml"));
         shadow(s, Color::rgb(0.2, 0.1, 0, 0.6), 4, 4, 0.375);
       }},
      {"Glow", "Ice",
       [=](Library&, VL3StyleUnit2D& s) {
         gradient(s, VL3GradientUnit::kLinear, 90, {Color::rgb(0.6, 0.85, 1), Color::rgb(1, 1, 1)});
         glow(s, Color::rgb(0.5, 0.8, 1), 4, 10);
       },
       true},
      {"Glow", "Magenta Neon",
       [=](Library&, VL3StyleUnit2D& s) {
         solid(s, Color::rgb(1, 0.85, 0.95));
         stroke(s, {{Color::rgb(1, 0.2, 0.7), 2}});
         glow(s, Color::rgb(1, 0.1, 0.6), 6, 8);
       },
       true},
      {"Glow", "Aura",
       [=](Library&, VL3StyleUnit2D& s) {
         gradient(s, VL3GradientUnit::kRadial, 0, {Color::rgb(1, 1, 0.8), Color::rgb(0.6, 0.9, 0.4)});
         glow(s, Color::rgb(0.5, 1, 0.3), 8, 12);
       },
       true},
      {"Color", "Ocean",
       [=](Library&, VL3StyleUnit2D& s) {
         gradient(s, VL3GradientUnit::kLinear, 90, {Color::rgb(0.02, 0.2, 0.45), Color::rgb(0.2, 0.75, 0.85)});
         shadow(s, Color::rgb(0, 0.1, 0.2, 0.5), 4, 4, 0.375);
       }},
      {"Color", "Candy Stripes",
       [=](Library& library, VL3StyleUnit2D& s) {
         texture(library, s, "Textures/Patterns/stripes_candy.jpg", 0.5);
         stroke(s, {{Color::rgb(0.55, 0.05, 0.15), 3}});
       }},
      {"Color", "Pastel",
       [=](Library&, VL3StyleUnit2D& s) {
         gradient(s, VL3GradientUnit::kLinear, 0,
                  {Color::rgb(1, 0.75, 0.8), Color::rgb(0.8, 0.85, 1), Color::rgb(0.75, 1, 0.85)});
         stroke(s, {{Color::rgb(0.4, 0.35, 0.55), 2}});
       }},
      {"Color", "Duotone",
       [=](Library&, VL3StyleUnit2D& s) {
         solid(s, Color::rgb(0.1, 0.75, 0.7));
         shadow(s, Color::rgb(0.95, 0.3, 0.45, 1), 0, 5, 0.625);
       }},
      {"Texture", "Planks",
       [=](Library& library, VL3StyleUnit2D& s) {
         texture(library, s, "Textures/Wood/wood_planks.jpg", 0.6);
         stroke(s, {{Color::rgb(0.2, 0.1, 0.04), 2}});
         shadow(s, Color::rgb(0, 0, 0, 0.5), 3, 3, 0.375);
       }},
      {"Texture", "Kraft",
       [=](Library& library, VL3StyleUnit2D& s) {
         texture(library, s, "Textures/Paper/paper_kraft.jpg", 1);
         innerShadow(s, Color::rgb(0.2, 0.1, 0, 0.6), 2, 2, 2);
       }},
      {"Texture", "Slate",
       [=](Library& library, VL3StyleUnit2D& s) {
         texture(library, s, "Textures/Stones/slate_dark.jpg", 1);
         stroke(s, {{Color::rgb(0.8, 0.82, 0.85), 1.5}});
         shadow(s, Color::rgb(0, 0, 0, 0.6), 3, 4, 0.375);
       }},
  };
}

struct Style3D {
  const char* name;
  const char* text;
  Face face;
  Look3D look;
};

std::vector<Style3D> styles3D() {
  return {
      {"Gold Bevel", "Gold", kSerifBold, {"Metal/Gold", 6, 1.2, 0}},
      {"Chrome Block", "Chrome", kSansBold, {"Metal/Chrome", 10, 0.8, 2}},
      {"Red Plastic", "Play", kGothic, {"Simple/Simple_02", 8, 1.5, 1}},
      {"Blue Glass", "Glass", kSansBold, {"Glass/Blue_Glass", 5, 1.0, 0, true}},
      {"Toon Pop", "Pop!", kBookman, {"Toon/Toon_Orange", 7, 0.6, 3}},
      {"Marble Relief", "Marble", kRoman, {"Bump Mapping/Marble", 4, 0.9, 0}},
      {"Copper Deep", "Deep", kNarrow, {"Metal/Copper", 14, 0.7, 2}},
  };
}

// An image of the page, as PNG at twice the size; failing (logged) when it
// has no ink.
std::optional<vl::Data> pagePreview(Library& library, const VL3Document& document, double fit, const std::string& what) {
  vl::LogCapture log;
  std::optional<vl::Data> png = document.previewDocumentDataWithFitSize(fit, 2);
  for (const std::string& line : std::vector<std::string>(log.lines())) library.fail("the picture of " + what + " logs: " + line);
  const QImage image = png ? QImage::fromData(QByteArray(reinterpret_cast<const char*>(png->data()),
                                                          static_cast<qsizetype>(png->size())))
                           : QImage();
  bool drawn = false;
  for (int y = 0; y < image.height() && !drawn; y += 2)
    for (int x = 0; x < image.width() && !drawn; x += 2) drawn = qAlpha(image.pixel(x, y)) > 0;
  if (!drawn) {
    library.fail("no picture of " + what);
    return std::nullopt;
  }
  library.addToSheet(what, image);
  return png;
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
  // 3D style templates: a package with the layer's dictionary ("layer")
  // and the engine's picture of it, in the category the Styles tab shows
  // with wide cells.
  VL3Renderer3D::sharedRenderer3D();
  for (const Style3D& s : styles3D()) {
    VL3Document document;
    document.setSize({400, 100});
    LayerPtr layer = textLayer3D(library, s.text, s.face, {{20, 8}, {360, 84}}, s.name, s.look);
    document.addLayer(layer);
    const std::string path = library.contentFile(std::string("Styles/") + VLWorkspace::styles3DTitle + "/" + s.name + ".vlstyle");
    std::string error;
    std::optional<vl::Data> data =
        vl::PropertyList::write(layer->serializeWithBundleVersion(VLEnvironment::buildVersion()), vl::PropertyList::Format::Binary, &error);
    std::optional<vl::Data> preview = pagePreview(library, document, 400, s.name);
    if (!data || !preview) {
      library.fail("cannot write the 3D style " + path + ": " + error);
      continue;
    }
    auto quicklook = vl::FileWrapper::makeDirectory();
    quicklook->setPreferredFilename("Quicklook");
    quicklook->addRegularFile(std::move(*preview), "Preview.png");
    auto package = vl::FileWrapper::makeDirectory();
    package->addRegularFile(std::move(*data), "layer");
    package->addFileWrapper(quicklook);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (!package->writeToPath(path, false)) library.fail("cannot write the 3D style " + path);
    library.name("LocalizableNames", s.name, s.name);
  }
  library.name("LocalizableNames", VLWorkspace::styles3DTitle, VLWorkspace::styles3DTitle);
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
      {"Templates/Headlines", "Neon Night", {600, 300},
       [=](Library&, VL3Document& d) {
         LayerPtr ground = shapeLayer(VLShape::kRectangleType, {{0, 0}, {600, 300}}, "Background", VL3LayerTagBackground);
         gradient(*ground->styleUnit2D(), VL3GradientUnit::kRadial, 0, {Color::rgb(0.16, 0.06, 0.3), Color::rgb(0.02, 0.02, 0.08)});
         d.addLayer(ground);
         LayerPtr title = textLayer("OPEN LATE", 96, true, {{40, 110}, {520, 110}}, "Headline", VL3LayerTagUserLayer, &kGothic);
         solid(*title->styleUnit2D(), Color::rgb(1, 0.85, 0.95));
         stroke(*title->styleUnit2D(), {{Color::rgb(1, 0.2, 0.7), 2}});
         glow(*title->styleUnit2D(), Color::rgb(1, 0.1, 0.6), 6, 10);
         d.addLayer(title);
         LayerPtr line = textLayer("music \u00b7 drinks \u00b7 friends", 34, false, {{130, 50}, {340, 40}}, "Subtitle",
                                   VL3LayerTagUserLayer);
         solid(*line->styleUnit2D(), Color::rgb(0.85, 1, 1));
         glow(*line->styleUnit2D(), Color::rgb(0.1, 0.85, 1), 3, 6);
         d.addLayer(line);
       }},
      {"Templates/Headlines", "Golden Title", {600, 300},
       [=](Library& library, VL3Document& d) {
         LayerPtr ground = shapeLayer(VLShape::kRectangleType, {{0, 0}, {600, 300}}, "Background", VL3LayerTagBackground);
         gradient(*ground->styleUnit2D(), VL3GradientUnit::kLinear, 90, {Color::rgb(0.02, 0.05, 0.18), Color::rgb(0.12, 0.25, 0.5)});
         d.addLayer(ground);
         d.addLayer(textLayer3D(library, "Grand", kSerifBold, {{60, 90}, {480, 170}}, "Headline", {"Metal/Gold", 7, 1.4, 0}));
         LayerPtr line = textLayer("OPENING \u2022 SATURDAY", 30, true, {{130, 30}, {340, 40}}, "Subtitle", VL3LayerTagUserLayer);
         solid(*line->styleUnit2D(), Color::rgb(1, 0.88, 0.55));
         d.addLayer(line);
       }},
      {"Templates/Headlines", "Chrome Headline", {600, 300},
       [=](Library& library, VL3Document& d) {
         LayerPtr ground = shapeLayer(VLShape::kRectangleType, {{0, 0}, {600, 300}}, "Background", VL3LayerTagBackground);
         gradient(*ground->styleUnit2D(), VL3GradientUnit::kLinear, 90, {Color::rgb(0.15, 0.15, 0.17), Color::rgb(0.55, 0.56, 0.6)});
         d.addLayer(ground);
         d.addLayer(textLayer3D(library, "TURBO", kSansBold, {{40, 80}, {520, 150}}, "Headline", {"Metal/Chrome", 12, 1.0, 2}));
         LayerPtr line = textLayer("the new season", 32, false, {{190, 30}, {220, 40}}, "Subtitle", VL3LayerTagUserLayer);
         solid(*line->styleUnit2D(), Color::rgb(0.95, 0.95, 0.97));
         d.addLayer(line);
       }},
      {"Templates/Badges", "Best Choice", {300, 300},
       [=](Library&, VL3Document& d) {
         LayerPtr burst = shapeLayer(30, {{10, 10}, {280, 280}}, "Burst", 0);
         gradient(*burst->styleUnit2D(), VL3GradientUnit::kRadial, 0, {Color::rgb(1, 0.9, 0.3), Color::rgb(0.95, 0.55, 0.05)});
         stroke(*burst->styleUnit2D(), {{Color::rgb(0.55, 0.25, 0), 3}});
         shadow(*burst->styleUnit2D(), Color::rgb(0, 0, 0, 0.45), 5, 5, 0.375);
         d.addLayer(burst);
         LayerPtr top = textLayer("BEST", 56, true, {{80, 140}, {140, 60}}, "Badge Text", VL3LayerTagUserLayer, &kGothic);
         solid(*top->styleUnit2D(), Color::rgb(0.45, 0.15, 0));
         d.addLayer(top);
         LayerPtr bottom = textLayer("CHOICE", 34, true, {{85, 100}, {130, 40}}, "Small Text", VL3LayerTagUserLayer, &kGothic);
         solid(*bottom->styleUnit2D(), Color::rgb(0.45, 0.15, 0));
         d.addLayer(bottom);
       }},
      {"Templates/Badges", "Eco", {300, 300},
       [=](Library&, VL3Document& d) {
         LayerPtr disc = shapeLayer(17, {{20, 20}, {260, 260}}, "Disc", 0);
         gradient(*disc->styleUnit2D(), VL3GradientUnit::kLinear, 90, {Color::rgb(0.1, 0.45, 0.2), Color::rgb(0.45, 0.8, 0.35)});
         stroke(*disc->styleUnit2D(), {{Color::rgb(0.95, 1, 0.9), 6}, {Color::rgb(0.1, 0.4, 0.15), 3}});
         d.addLayer(disc);
         LayerPtr leaf = shapeLayer(33, {{110, 150}, {80, 80}}, "Leaf", 0);
         solid(*leaf->styleUnit2D(), Color::rgb(0.9, 1, 0.8));
         d.addLayer(leaf);
         LayerPtr text = textLayer("ECO", 64, true, {{85, 70}, {130, 70}}, "Badge Text", VL3LayerTagUserLayer, &kRoman);
         solid(*text->styleUnit2D(), Color::rgb(1, 1, 0.95));
         shadow(*text->styleUnit2D(), Color::rgb(0, 0.2, 0, 0.5), 3, 3, 0.375);
         d.addLayer(text);
       }},
      {"Templates/Badges", "Number One", {300, 300},
       [=](Library& library, VL3Document& d) {
         LayerPtr seal = shapeLayer(33, {{15, 15}, {270, 270}}, "Seal", 0);
         gradient(*seal->styleUnit2D(), VL3GradientUnit::kRadial, 0, {Color::rgb(0.2, 0.35, 0.8), Color::rgb(0.03, 0.08, 0.3)});
         stroke(*seal->styleUnit2D(), {{Color::rgb(1, 0.85, 0.4), 4}});
         shadow(*seal->styleUnit2D(), Color::rgb(0, 0, 0, 0.5), 5, 5, 0.375);
         d.addLayer(seal);
         d.addLayer(textLayer3D(library, "No.1", kSerifBold, {{45, 90}, {210, 120}}, "Badge Text", {"Metal/Gold", 8, 1.2, 0}));
       }},
      {"Templates/Labels", "Vintage", {400, 200},
       [=](Library& library, VL3Document& d) {
         LayerPtr card = shapeLayer(22, {{15, 15}, {370, 170}}, "Label", 0);
         texture(library, *card->styleUnit2D(), "Textures/Paper/paper_parchment.jpg", 1);
         stroke(*card->styleUnit2D(), {{Color::rgb(0.4, 0.22, 0.1), 4}, {Color::rgb(0.96, 0.9, 0.75), 3}, {Color::rgb(0.4, 0.22, 0.1), 1.5}});
         d.addLayer(card);
         LayerPtr text = textLayer("Old Town", 64, true, {{55, 75}, {290, 75}}, "Label Text", VL3LayerTagUserLayer, &kBookman);
         solid(*text->styleUnit2D(), Color::rgb(0.35, 0.15, 0.08));
         innerShadow(*text->styleUnit2D(), Color::rgb(0, 0, 0, 0.5), 1.5, 1.5, 1.5);
         d.addLayer(text);
         LayerPtr small = textLayer("EST. 1898", 24, false, {{140, 38}, {120, 30}}, "Small Text", VL3LayerTagUserLayer);
         solid(*small->styleUnit2D(), Color::rgb(0.35, 0.15, 0.08));
         d.addLayer(small);
       }},
      {"Templates/Labels", "Jam Jar", {400, 200},
       [=](Library& library, VL3Document& d) {
         LayerPtr oval = shapeLayer(17, {{30, 10}, {340, 180}}, "Label", 0);
         texture(library, *oval->styleUnit2D(), "Textures/Patterns/dots_polka.jpg", 0.5);
         stroke(*oval->styleUnit2D(), {{Color::rgb(0.6, 0.05, 0.15), 5}});
         d.addLayer(oval);
         LayerPtr band = shapeLayer(22, {{70, 70}, {260, 64}}, "Band", 0);
         solid(*band->styleUnit2D(), Color::rgb(1, 0.97, 0.92));
         shadow(*band->styleUnit2D(), Color::rgb(0, 0, 0, 0.35), 3, 2, 0.375);
         d.addLayer(band);
         LayerPtr text = textLayer("Strawberry", 44, true, {{85, 78}, {230, 50}}, "Label Text", VL3LayerTagUserLayer, &kRoman);
         solid(*text->styleUnit2D(), Color::rgb(0.7, 0.05, 0.15));
         d.addLayer(text);
       }},
      {"Templates/Labels", "Toy Box", {400, 200},
       [=](Library& library, VL3Document& d) {
         LayerPtr card = shapeLayer(22, {{10, 10}, {380, 180}}, "Label", 0);
         texture(library, *card->styleUnit2D(), "Textures/Patterns/stripes_candy.jpg", 0.4);
         d.addLayer(card);
         LayerPtr panel = shapeLayer(22, {{35, 35}, {330, 130}}, "Panel", 0);
         solid(*panel->styleUnit2D(), Color::rgb(1, 0.98, 0.9));
         shadow(*panel->styleUnit2D(), Color::rgb(0, 0, 0, 0.4), 4, 3, 0.375);
         d.addLayer(panel);
         d.addLayer(textLayer3D(library, "TOYS", kGothic, {{60, 45}, {280, 110}}, "Label Text", {"Simple/Simple_03", 9, 1.6, 1}));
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
