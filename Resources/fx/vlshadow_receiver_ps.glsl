#version 120
// Red: how much of the shadow light the caster covers here; green: the catcher.
uniform sampler2D shadowMap;
varying vec4 shadowUV;
void main()
{
    vec2 uv = shadowUV.xy / shadowUV.w;
    float covered = 0.0;
    if (uv.x > 0.0 && uv.x < 1.0 && uv.y > 0.0 && uv.y < 1.0)
        covered = clamp(texture2D(shadowMap, uv).r, 0.0, 1.0);
    gl_FragColor = vec4(covered, 1.0, 0.0, 1.0);
}
