// The 3D material inspector's rules that need no widget: texture choices,
// preset categories and the material parameter.
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <optional>

#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/ObjectKeys.h"
#include "Platform/Foundation/PropertyList.h"
#include "ArchiveKeys.h"
#include "Window/VL3MaterialInspector.h"

namespace VL3MaterialRules {

namespace {

using Choice = TextureChoiceKeys;
using Layer = VL3Layer::Keys;
using Style3D = VL3StyleUnit3D::Keys;
using Material = VL3MaterialUnit3D::Keys;
using Mask = VL3MaskUnit::Keys;

bool flag(const vl::Dictionary& choice, const char* key) {
  const auto it = choice.find(key);
  return it != choice.end() && it->second.boolValue();
}

// The chosen name: a string, else none (an empty string counts as none).
vl::Value chosenName(const vl::Dictionary& choice) {
  const auto it = choice.find(Choice::selectedTextureName);
  if (it == choice.end() || !it->second.isString() || it->second.stringValue().empty()) return vl::Value();
  return it->second;
}

std::string material(const char* key) { return vl::keyPath(Layer::styleUnit3D, Style3D::materialUnit, key); }

}  // namespace

// The first test that holds decides, so the order of the tests is the priority: a choice flagged
// as both environment and normal map is an environment choice. A choice that is no dictionary
// comes out as Texture here, so a caller that writes has to refuse it itself, as
// textureChoiceWrites does.
TextureChoiceRule textureChoiceRule(const vl::Value& choice) {
  if (!choice.isDictionary()) return TextureChoiceRule::Texture;
  const vl::Dictionary& d = choice.dictionaryValue();
  // The flag alone does not say on or off: with a name the environment is shown, without one it is
  // switched off.
  if (flag(d, Choice::isEnvTexture))
    return chosenName(d).isNull() ? TextureChoiceRule::EnvironmentOff : TextureChoiceRule::Environment;
  if (flag(d, Choice::isNormalMap)) return TextureChoiceRule::NormalMap;
  if (flag(d, Choice::isMask)) return TextureChoiceRule::Mask2D;
  if (flag(d, Choice::isMask3D)) return TextureChoiceRule::Mask3D;
  // The presence of the key is enough here; whether its colour can be read is found out when the
  // writes are made.
  if (d.find(Choice::textureSolidColor) != d.end()) return TextureChoiceRule::SolidColor;
  if (flag(d, Choice::isReflectionMap)) return TextureChoiceRule::ReflectionMap;
  return TextureChoiceRule::Texture;
}

// Returns the writes in the order in which they have to be applied, since setting one key of a
// material can change another. An empty list leaves the selection as it is. The current material
// may be null; it is read only to see whether a chosen map would have no strength.
std::vector<SelectionWrite> textureChoiceWrites(const vl::Value& choice, const VL3MaterialUnit3D* current) {
  if (!choice.isDictionary()) {
    VLLog("Material inspector: a texture choice that is not a dictionary is ignored");
    return {};
  }
  const vl::Dictionary& d = choice.dictionaryValue();
  const vl::Value name = chosenName(d);
  switch (textureChoiceRule(choice)) {
    case TextureChoiceRule::Environment:
      // The tint is cleared before the picture (which clears it as well), so
      // that an undo, in the opposite order, puts the picture back and then
      // the tint it had.
    {
      std::vector<SelectionWrite> writes{{material(Material::hasEnvironment), vl::Value(true)},
                                         {material(Material::environmentOffsetColor), vl::Value()},
                                         {material(Material::textureEnvFileName), name}};
      // A material without any environment strength would show the chosen
      // picture nowhere.
      if (current && current->evironmentPower() <= 0)
        writes.insert(writes.begin(), {material(Material::evironmentPower), vl::Value(double(kShownMapStrength))});
      // Example: a current material of strength 0 gets four writes, the strength first and the
      // picture's name last; one of strength 0.5, or no current material, gets the three above.
      return writes;
    }
    case TextureChoiceRule::EnvironmentOff:
      return {{material(Material::hasEnvironment), vl::Value(false)}};
    case TextureChoiceRule::NormalMap:
      // A normal map of no strength keeps the surface flat: the chosen one
      // gets the strength of a new material's normal map.
      if (current && !name.isNull() && current->bumpPower() <= 0)
        return {{material(Material::normalMapFileName), name},
                {material(Material::bumpPower), vl::Value(double(kShownMapStrength))}};
      // Reached when the strength is above zero already, when there is no current material to
      // judge by, or when no name was chosen.
      return {{material(Material::normalMapFileName), name}};
    case TextureChoiceRule::Mask2D:
      return {{vl::keyPath(Layer::styleUnit2D, VL3StyleUnit2D::Keys::maskUnit, Mask::isMask), vl::Value(true)},
              {vl::keyPath(Layer::styleUnit2D, VL3StyleUnit2D::Keys::maskUnit, Mask::dataRef), name}};
    case TextureChoiceRule::Mask3D:
      return {{vl::keyPath(Layer::styleUnit3D, Style3D::maskUnit, Mask::isMask), vl::Value(true)},
              {vl::keyPath(Layer::styleUnit3D, Style3D::maskUnit, Mask::dataRef), name}};
    case TextureChoiceRule::SolidColor: {
      // The key is certain to be found: SolidColor is chosen only when the same dictionary holds
      // it.
      const vl::Value& stored = d.find(Choice::textureSolidColor)->second;
      const std::optional<vl::Color> color =
          stored.isData() ? vl::KeyedArchive::unarchivedColor(stored.dataValue()) : std::nullopt;
      if (!color) {
        VLLog("Material inspector: the texture colour of a choice cannot be read");
        // Giving up before any write keeps the current texture; the white texture alone would
        // replace it without bringing the chosen colour.
        return {};
      }
      // The white texture first: a new texture name clears the offset colour.
      return {{material(Material::textureFileName), vl::Value(std::string(VL3MaterialUnit3D::kBlankTextureName))},
              {material(Material::textureOffsetColor), vl::ValueConvert<vl::Color>::to(*color)}};
    }
    case TextureChoiceRule::ReflectionMap:
      return {{material(Material::reflectionMapFileName), name}, {material(Material::hasReflectionMap), vl::Value(true)}};
    case TextureChoiceRule::Texture:
      return {{material(Material::textureFileName), name}};
  }
  return {};
}

// The names give the order of the menu. The map has an entry only for a folder that could be
// listed, so a name can be without one and has to be looked up with find().
Categories loadCategories(const std::string& bundleFolder, const std::string& customFolder) {
  Categories categories;
  const QDir bundle(QString::fromStdString(bundleFolder));
  QStringList folders = bundle.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  // The sort compares code units, so capitals come before small letters: "Zinc" stands before
  // "aluminium".
  std::sort(folders.begin(), folders.end());
  const std::string custom = VL3MaterialUnit3D::customMaterialsCategoryName();
  // The bundle's own "Custom" folder is listed with the user's, last.
  for (const QString& folder : folders)
    if (folder.toStdString() != custom) categories.names.push_back(folder.toStdString());
  categories.names.push_back(custom);

  // mkdir makes one level only, so the parent folder has to exist. A failure is logged and the
  // listing goes on, with the bundle's own custom presets if it has some.
  const QString user = QString::fromStdString(customFolder);
  if (!user.isEmpty() && !QFileInfo::exists(user) && !QDir().mkdir(user))
    VLLog("Material inspector: the user's material folder cannot be made: %s", customFolder.c_str());
  // The names of a folder, the first ".DS_Store" left out; none when it cannot be listed.
  const auto list = [](const QString& path) -> std::optional<QStringList> {
    const QFileInfo info(path);
    // None and an empty list mean different things to the loop below: none is a folder that could
    // not be read, an empty list one that holds nothing.
    if (path.isEmpty() || !info.isDir() || !info.isReadable()) return std::nullopt;
    QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    if (const qsizetype store = entries.indexOf(QStringLiteral(".DS_Store")); store >= 0) entries.removeAt(store);
    return entries;
  };
  for (const std::string& name : categories.names) {
    const QString path = name == custom ? user : bundle.filePath(QString::fromStdString(name));
    std::optional<QStringList> entries = list(path);
    if (!entries) VLLog("Material inspector: the material folder cannot be listed: %s", path.toUtf8().constData());
    if (name == custom) {
      // The bundle's presets first; a user file of the same name is not
      // reachable (the bundle's is read) and is left out.
      const std::optional<QStringList> bundled = list(bundle.filePath(QString::fromStdString(custom)));
      if (!entries && !bundled) continue;
      // Example: bundled A and B with user files B and C give A, B, C. Without a bundled folder
      // the user's files stand alone.
      QStringList names = bundled.value_or(QStringList());
      for (const QString& entry : entries.value_or(QStringList()))
        if (!names.contains(entry)) names.push_back(entry);
      entries = names;
    }
    if (!entries) continue;
    std::vector<std::string>& files = categories.files[name];
    for (const QString& entry : *entries) files.push_back(entry.toStdString());
  }
  return categories;
}

// The cut is at the last slash: "Glass/Clear" gives "Glass" and "a/b/c" gives "a/b". Without a
// template or a slash the display name stands in for the category.
std::string categoryOfTemplate(const std::optional<std::string>& templatePath, const std::string& displayName) {
  if (!templatePath) return displayName;
  const size_t slash = templatePath->rfind('/');
  return slash == std::string::npos ? displayName : templatePath->substr(0, slash);
}

// Cuts at the same slash as categoryOfTemplate, so "Glass/Clear" gives "Clear"; a path that ends
// in a slash gives an empty name.
std::string fileOfTemplate(const std::optional<std::string>& templatePath) {
  if (!templatePath) return {};
  const size_t slash = templatePath->rfind('/');
  return slash == std::string::npos ? *templatePath : templatePath->substr(slash + 1);
}

// A category counts only when its list really holds the preset's file. With no template the file
// name is empty and matches no folder entry, so the result is none and the inspector falls back to
// its default category.
std::optional<std::string> wantedCategory(const std::optional<std::string>& templatePath,
                                          const std::string& displayName,
                                          const std::map<std::string, std::vector<std::string>>& files) {
  const std::string category = categoryOfTemplate(templatePath, displayName);
  const auto list = files.find(category);
  if (list == files.end()) return std::nullopt;
  const std::string file = fileOfTemplate(templatePath);
  if (std::find(list->second.begin(), list->second.end(), file) == list->second.end()) return std::nullopt;
  return category;
}

// Gives a title and perhaps a preview, or a problem text for the user. When the template leads to
// no file path the entry comes back with neither, so an absent problem does not prove that the
// preset loads.
PresetEntry presetEntry(const std::string& templatePath) {
  PresetEntry entry;
  const std::optional<std::string> file = VL3MaterialUnit3D::presetFilePath(templatePath);
  if (!file) return entry;
  std::string error;
  const vl::Value preset = vl::PropertyList::readFile(*file, nullptr, &error);
  if (!preset.isDictionary()) {
    entry.problem = "The file does not read as a property list" + (error.empty() ? std::string(".") : ": " + error);
    return entry;
  }
  if (!preset[key_materialUnit3D].isDictionary()) {
    entry.problem = std::string("The file holds no material.");
    return entry;
  }
  const vl::Value& unit = preset[key_materialUnit3D];
  if (unit[key_materialPreviewImageData].isData()) {
    const vl::Data& data = unit[key_materialPreviewImageData].dataValue();
    // Bytes that are no readable picture give a null image, which the grid replaces with the
    // shared preview, as it does for a preset without one.
    entry.preview = QImage::fromData(reinterpret_cast<const uchar*>(data.data()), int(data.size()));
  }
  if (unit[key_materialDisplayName].isString() && !unit[key_materialDisplayName].stringValue().empty())
    entry.title = unit[key_materialDisplayName].stringValue();
  else
    entry.title = QFileInfo(QString::fromStdString(fileOfTemplate(templatePath))).completeBaseName().toStdString();
  return entry;
}

MaterialParameter materialParameterForName(const std::string& displayName) {
  if (displayName == "Glass") return MaterialParameter::GlassTransparency;
  if (displayName == "Toon") return MaterialParameter::ToonGradient;
  return MaterialParameter::None;
}

MaterialParameter materialParameterFor(const std::string& displayName, const std::optional<std::string>& templatePath) {
  const MaterialParameter byName = materialParameterForName(displayName);
  // A material with a name of its own keeps its family's parameter through the folder: display
  // name "Ruby" with template "Glass/Red" gives GlassTransparency. Without a slash the category
  // would be the display name again, so the second look is spared.
  if (byName != MaterialParameter::None || !templatePath || templatePath->find('/') == std::string::npos) return byName;
  return materialParameterForName(categoryOfTemplate(templatePath, displayName));
}

const char* materialParameterKey(MaterialParameter parameter) {
  switch (parameter) {
    case MaterialParameter::GlassTransparency:
      return Material::glassTransparency;
    case MaterialParameter::ToonGradient:
      return Material::toonGradient;
    case MaterialParameter::None:
      break;
  }
  return nullptr;
}

}  // namespace VL3MaterialRules
