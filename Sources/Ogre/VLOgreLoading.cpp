/*
 * Answers the engine's request for a resource by name with shader text held in memory.
 * resourceLoading asks storedProgram, which searches the local table and then the bump-mapping
 * name; a hit becomes a memory stream, and a miss becomes a null stream, on which Ogre goes on to
 * search its resource locations. A stored name therefore wins over a file of the same name.
 */
#include "Ogre/VLOgreLoading.h"

#include <OGRE/OgreDataStream.h>

#include <array>
#include <utility>

#include "Ogre/VLBumpMappingProgram.h"

namespace {

// The shadow-mask filter of the 3D shadow compositor.
constexpr std::string_view kSomeFilter = R"(#version 120
uniform sampler2D RTScene;
uniform vec2 invTexSize;
uniform float blurSize;
uniform float attenuation;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    vec4 c = texture2D(RTScene, uv);
    float g = c.g;
    for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x)
            g = min(g, texture2D(RTScene, uv + vec2(float(x), float(y)) * invTexSize).g);
    float a = g * (c.r + blurSize / 100.0 * (1.0 - c.r));
    float b = pow(g * c.r, 10.0);
    gl_FragColor = vec4(c.r, g, b, pow(a, max(attenuation, 0.01)));
}
)";

// Composites the coloured shadow under the rendered scene (both premultiplied).
constexpr std::string_view kMixup = R"(#version 120
uniform sampler2D shadow;
uniform sampler2D scene;
uniform sampler2D inner;
uniform sampler2D mask;
uniform vec4 shadowColor;
uniform mat4 textureScale;
uniform float useMask;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    vec4 s = texture2D(shadow, uv);
    vec4 sc = texture2D(scene, uv);
    vec4 unused = texture2D(inner, uv);
    float sa = s.a * shadowColor.a;
    vec3 shadowRgb = shadowColor.rgb * sa;
    vec4 result = vec4(shadowRgb * (1.0 - sc.a) + sc.rgb, sa * (1.0 - sc.a) + sc.a);
    if (useMask > 0.0)
        result *= texture2D(mask, (textureScale * vec4(uv, 0.0, 1.0)).xy).r;
    gl_FragColor = result + unused * 0.0;
}
)";

// Turns the rendered object into the glow source.
constexpr std::string_view kGlowMask = R"(#version 120
uniform sampler2D diffuseMap;
uniform float brightness;
void main()
{
    vec4 c = texture2D(diffuseMap, gl_TexCoord[0].xy) - vec4(brightness);
    if ((c.r + c.g + c.b) / 3.0 < 0.01)
        c.a = 0.0;
    gl_FragColor = (c - 0.5) * 2.0 + 0.5;
}
)";

// Names are compared exactly, case included. Mixup_ps lays the scene over the shadow: scene alpha
// 0.5 over shadow alpha 0.4 gives 0.4 * 0.5 + 0.5 = 0.7. GlowMask doubles the contrast around 0.5,
// so 0.75 becomes 1.0 and 0.25 becomes 0.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kPrograms{{
    {"somefilter_ps.glsl", kSomeFilter},
    {"Mixup_ps.glsl", kMixup},
    {"GlowMask.fs", kGlowMask},
}};

// The fragment program of the shared material "Bump Mapping".
constexpr std::string_view kBumpMappingName = "BumpMapping.fs";

}  // namespace

std::string_view VLOgreLoading::storedProgram(std::string_view name) {
  for (const auto& [n, text] : kPrograms)
    if (n == name) return text;
  if (name == kBumpMappingName) return VLBumpMappingProgram::text();
  // An empty view is the sign for "not stored", so a program with empty text would count as
  // missing too.
  return {};
}

// The const_cast is sound only because the last argument makes the stream read-only and the text
// has static storage, which outlives the stream.
Ogre::DataStreamPtr VLOgreLoading::resourceLoading(const Ogre::String& name, const Ogre::String&, Ogre::Resource*) {
  const std::string_view text = storedProgram(name);
  if (text.empty()) return Ogre::DataStreamPtr();
  // The stream reads the stored text in place; it neither copies nor frees it.
  return std::make_shared<Ogre::MemoryDataStream>(name, const_cast<char*>(text.data()), text.size(), false, true);
}

void VLOgreLoading::resourceStreamOpened(const Ogre::String&, const Ogre::String&, Ogre::Resource*,
                                         Ogre::DataStreamPtr&) {}

// False leaves the name clash unresolved, so the engine drops the newcomer; true would claim that
// the clash had been cleared and make it try the insertion again.
bool VLOgreLoading::resourceCollision(Ogre::Resource*, Ogre::ResourceManager*) { return false; }
