#version 120
// Per-light light factors (1 lit, 0 in shadow) of the first four lights in
// red, green, blue and alpha. A shadow texture holds the casters' coverage in
// its red channel.
uniform sampler2D shadowMap0;
uniform sampler2D shadowMap1;
uniform sampler2D shadowMap2;
uniform sampler2D shadowMap3;
uniform float lightCount;
varying vec4 shadowUV0;
varying vec4 shadowUV1;
varying vec4 shadowUV2;
varying vec4 shadowUV3;
float lit(sampler2D map, vec4 p, float index)
{
    if (index >= lightCount || p.w <= 0.0)
        return 1.0;
    vec2 uv = p.xy / p.w;
    if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0)
        return 1.0;
    return 1.0 - clamp(texture2D(map, uv).r, 0.0, 1.0);
}
void main()
{
    gl_FragColor = vec4(lit(shadowMap0, shadowUV0, 0.0), lit(shadowMap1, shadowUV1, 1.0),
                        lit(shadowMap2, shadowUV2, 2.0), lit(shadowMap3, shadowUV3, 3.0));
}
