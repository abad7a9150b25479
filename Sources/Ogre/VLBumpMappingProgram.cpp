/*
 * Supplies, as constant text, a GLSL 1.20 fragment shader that lights a bump-mapped surface. The
 * shader tilts the interpolated eye-space normal by the normal map, sums five lights weighted by
 * screen-space shadow factors, and mixes a reflected environment into the result. isGradient both
 * selects and places the gradient: values between 0 and 2 blend it into the base colour before
 * lighting, values above 2 blend it over the lit colour with 2 subtracted, so 2.6 acts as mode
 * 0.6, the multiply branch. The functions rgb2hsv and hsv2rgb come from vlhsv.glsl, so that
 * include must be resolved before the text can compile.
 */
#include "Ogre/VLBumpMappingProgram.h"

namespace {

// Lights: up to five (four spots and the directional light), eye space.
// Shadow factors of lights 0 to 3 come from the deferred shading texture.
constexpr std::string_view kBumpMapping = R"(#version 120
uniform float lcount;
uniform vec4 lpos_array[5];
uniform vec4 ldiffuse_array[5];
uniform vec4 mat_ambient;
uniform vec4 mat_diffuse;
uniform vec4 mat_specular;
uniform float mat_shininess;
uniform sampler2D diffuseTexture;
uniform sampler2D normalTexture;
uniform sampler2D defferedShadingTexture;
uniform sampler2D environmentTexture;
uniform sampler2D environmentMask;
uniform sampler2D gradientTexture;
uniform float isShaded;
uniform float evironmentPower;
uniform float bumpPower;
uniform float evironmentAngle;
uniform float textureAngle;
uniform float blendMode;
uniform float normalScale;
uniform float isGradient;
uniform float isSpherical;
uniform float hasEnvironmentMask;
uniform float isFlipped;
uniform vec3 camPos;
uniform float radius;
uniform mat4 viewInverse;
uniform float isToon;
uniform float gradient;
uniform float gamma;
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;
varying vec3 worldPosition;
varying vec3 worldNormal;
varying vec4 clipPosition;
varying vec2 uv;

const float PI = 3.14159;

#include "vlhsv.glsl"

// The premultiplied gradient colour g blended into s by mode.
vec3 blendGradient(vec3 s, vec4 g, float mode)
{
    if (mode > 0.75)
        return 1.0 - (1.0 - s) * (1.0 - g.rgb);
    if (mode > 0.5)
        return s * (1.0 - g.a + g.rgb);
    if (mode > 0.25) {
        vec3 straight = g.a > 0.0 ? g.rgb / g.a : g.rgb;
        vec3 hs = rgb2hsv(straight);
        vec3 coloured = hsv2rgb(vec3(hs.x, hs.y, rgb2hsv(s).z));
        return mix(s, coloured, g.a);
    }
    return s * (1.0 - g.a) + g.rgb;
}

vec2 turned(vec2 v, float a)
{
    float c = cos(a);
    float s = sin(a);
    return vec2(c * v.x - s * v.y, s * v.x + c * v.y);
}

void main()
{
    // (a) per-light shadow factors, screen space
    vec2 sc = clipPosition.xy / clipPosition.w;
    if (isFlipped > 0.0)
        sc.y = -sc.y;
    sc = sc * 0.5 + 0.5;
    vec4 shadow = isShaded > 0.0 ? texture2D(defferedShadingTexture, sc) : vec4(1.0);
    float factors[5];
    factors[0] = shadow.r;
    factors[1] = shadow.g;
    factors[2] = shadow.b;
    factors[3] = shadow.a;
    factors[4] = 1.0;

    // (b) base colour, (c) the gradient blended into it
    vec4 base = texture2D(diffuseTexture, uv);
    float gradientPosition = clamp(clipPosition.x / clipPosition.w * 0.5 + 0.5, 0.0, 1.0);
    vec4 gradientColour = texture2D(gradientTexture, vec2(gradientPosition, 0.5));
    if (isGradient > 0.0 && isGradient < 2.0)
        base.rgb = blendGradient(base.rgb, gradientColour, isGradient);

    // (d) the surface normal from the normal map, in eye space
    vec3 tn = texture2D(normalTexture, uv / max(normalScale, 0.0001)).xyz * 2.0 - 1.0;
    float flatness = bumpPower * bumpPower;
    tn.z += flatness * flatness * 100.0;
    tn = normalize(tn);
    tn.xy = turned(tn.xy, -textureAngle);
    vec3 N = normalize(eyeNormal);
    vec3 T = eyeTangent - N * dot(N, eyeTangent);
    T = length(T) > 0.0001 ? normalize(T) : vec3(1.0, 0.0, 0.0);
    vec3 B = cross(N, T);
    vec3 n = normalize(T * tn.x + B * tn.y + N * tn.z);
    vec3 V = normalize(eyePosition);

    // (e) the environment lookup
    vec2 envUV;
    if (isSpherical > 0.0) {
        vec3 r = reflect(V, n);
        r.xz = turned(r.xz, evironmentAngle);
        r.y = -r.y;
        float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
        envUV = r.xy / max(m, 0.0001) + 0.5;
    } else {
        vec3 wn = normalize((viewInverse * vec4(n, 0.0)).xyz);
        vec3 I = normalize(worldPosition - camPos);
        vec3 r = reflect(I, wn);
        r = normalize(r - worldPosition / max(radius, 0.0001));
        r.xz = turned(r.xz, evironmentAngle);
        r.z = -r.z;
        envUV = vec2((atan(r.z, r.x) + PI) / (2.0 * PI), -acos(clamp(r.y, -1.0, 1.0)) / PI);
    }
    vec4 env = texture2D(environmentTexture, envUV);

    // (f) the lights; the toon look draws the diffuse light in bands
    vec3 diffuse = vec3(0.0);
    vec3 specular = vec3(0.0);
    for (int i = 0; i < 5; ++i) {
        vec4 lp = lpos_array[i];
        vec3 L = lp.w == 0.0 ? normalize(lp.xyz) : normalize(lp.xyz - eyePosition * lp.w);
        float d = max(dot(n, L), 0.0);
        if (isToon > 0.0) {
            float bands = max(gradient, 1.0);
            d = ceil(pow(d, gamma) * bands) / bands;
        }
        diffuse += ldiffuse_array[i].rgb * d * factors[i];
        if (float(i) < lcount) {
            vec3 R = reflect(-L, n);
            specular += ldiffuse_array[i].rgb * pow(max(dot(R, -V), 0.0), 3.0 * mat_shininess) * factors[i];
        }
    }

    // (g) the environment mask, a reflection map: looked up by the reflected
    // view direction like the environment itself, so it stays registered
    // with the reflection instead of tiling over the surface
    float strength = evironmentPower;
    if (hasEnvironmentMask > 0.0) {
        float mask = texture2D(environmentMask, envUV).r;
        strength *= mask;
        specular *= mask;
    }

    // (h) the lit colour
    vec3 lit = base.rgb * (mat_ambient.rgb + diffuse * mat_diffuse.rgb) * base.a + specular * mat_specular.rgb;

    // (i) the environment by blend mode
    vec3 combined;
    if (blendMode > 2.0)
        combined = lit * env.rgb;
    else if (blendMode > 1.0)
        combined = 1.0 - (1.0 - lit) * (1.0 - env.rgb);
    else if (blendMode > 0.0)
        combined = dot(env.rgb, vec3(0.299, 0.587, 0.114)) < 0.5 ? 2.0 * lit * env.rgb
                                                                 : 1.0 - 2.0 * (1.0 - lit) * (1.0 - env.rgb);
    else
        combined = env.rgb;
    lit = mix(lit, combined, clamp(strength * env.a, 0.0, 1.0));

    // (j) the gradient over the lit result
    if (isGradient > 2.0)
        lit = blendGradient(lit, gradientColour, isGradient - 2.0);

    gl_FragColor = vec4(clamp(lit, 0.0, 1.0), base.a);
}
)";

}  // namespace

// The view points at a string literal, so it stays valid for the whole process and may be streamed
// in place. Uniform names in the text must match those the material sets. The diffuse sum runs
// over all five lights whatever lcount says, so an unused slot needs a black ldiffuse_array entry;
// only the specular part stops at lcount. A larger bumpPower flattens the relief: 0 keeps the
// map's normal, while 0.5 adds 0.5^4 * 100 = 6.25 to its z. In the toon look with gradient 4 and
// gamma 1, a diffuse term of 0.6 becomes ceil(2.4) / 4 = 0.75.
std::string_view VLBumpMappingProgram::text() { return kBumpMapping; }
