#version 120
// Per-light light factors (1 lit, 0 in shadow) of the first four lights lit
// by the lighting pass (from `firstLight` on) in red, green, blue and alpha.
// A spot's shadow texture holds 1 plus the nearest caster's depth where a
// caster covers it, 0 elsewhere: a point is in shadow where something lies
// nearer to the light than the point itself (the bias keeps a lit face from
// shadowing itself).
uniform sampler2D shadowMap0;
uniform sampler2D shadowMap1;
uniform sampler2D shadowMap2;
uniform sampler2D shadowMap3;
uniform float lightCount;
uniform vec4 lightCastsShadows;
uniform float firstLight;
varying vec4 shadowUV0;
varying vec4 shadowUV1;
varying vec4 shadowUV2;
varying vec4 shadowUV3;
float lit(sampler2D map, vec4 p, float index, float casts)
{
    // A light that casts no shadow has no shadow texture of its own here.
    if (index >= lightCount || casts <= 0.0 || p.w <= 0.0)
        return 1.0;
    vec2 uv = p.xy / p.w;
    if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0)
        return 1.0;
    float stored = texture2D(map, uv).r;
    if (stored < 1.0)
        return 1.0;
    float bias = 0.02 * p.w + 0.01;
    return p.w > stored - 1.0 + bias ? 0.0 : 1.0;
}
void main()
{
    vec4 factors = vec4(lit(shadowMap0, shadowUV0, 0.0, lightCastsShadows.x),
                        lit(shadowMap1, shadowUV1, 1.0, lightCastsShadows.y),
                        lit(shadowMap2, shadowUV2, 2.0, lightCastsShadows.z),
                        lit(shadowMap3, shadowUV3, 3.0, lightCastsShadows.w));
    // The lighting pass starts at light `firstLight`: its light 0 finds its
    // factor in red.
    gl_FragColor = firstLight > 0.5 ? vec4(factors.yzw, 1.0) : factors;
}
