#version 120
// One direction of a box blur over blurSize texels (nothing below half a texel).
uniform sampler2D scene;
uniform vec2 invTexSize;
uniform float blurSize;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
#if HORIZONTAL
    vec2 dir = vec2(invTexSize.x, 0.0);
#else
    vec2 dir = vec2(0.0, invTexSize.y);
#endif
    float r = max(blurSize, 0.0);
    if (r < 0.5) {
        gl_FragColor = texture2D(scene, uv);
        return;
    }
    vec4 sum = vec4(0.0);
    for (int i = -8; i <= 8; ++i)
        sum += texture2D(scene, uv + dir * (float(i) / 8.0) * r);
    gl_FragColor = sum / 17.0;
}
