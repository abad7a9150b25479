#version 120
// A blur of blurSize texels along one direction only, to one side.
uniform sampler2D source;
uniform vec4 invTexSize;
uniform float blurSize;
uniform vec2 direction;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    int n = int(clamp(blurSize, 0.0, 128.0));
    vec2 step = normalize(direction) * invTexSize.xy;
    vec4 sum = texture2D(source, uv);
    for (int i = 1; i <= n; ++i)
        sum += texture2D(source, uv + step * float(i));
    gl_FragColor = sum / float(n + 1);
}
