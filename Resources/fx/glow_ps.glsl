#version 120
// The finished glow, premultiplied (live and in export): the blurred bright
// parts spread by blurSize (the glow width less 0.15) and lifted by
// glowBrightness.
uniform sampler2D source;
uniform float blurSize;
uniform float glowBrightness;
void main()
{
    vec4 g = clamp(texture2D(source, gl_TexCoord[0].xy), 0.0, 1.0);
    float gain = 1.0 + clamp(blurSize + 0.15, 0.0, 1.0) + 2.0 * glowBrightness;
    vec3 rgb = clamp(g.rgb * g.a * gain, 0.0, 1.0);
    float a = max(max(rgb.r, rgb.g), rgb.b);
    vec4 c = vec4(rgb, a);
    gl_FragColor = c;
}
