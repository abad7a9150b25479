#version 120
// A Gaussian of radius glowRadius texels (standard deviation a third of it) along one axis.
uniform sampler2D source;
uniform vec4 invTexSize;
uniform float glowRadius;
uniform vec2 direction;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    float radius = clamp(glowRadius, 0.0, 96.0);
    float sigma = max(radius / 3.0, 0.001);
    int n = int(ceil(radius));
    vec2 step = direction * invTexSize.xy;
    vec4 sum = texture2D(source, uv);
    float weight = 1.0;
    for (int i = 1; i <= n; ++i) {
        float w = exp(-0.5 * float(i * i) / (sigma * sigma));
        sum += w * (texture2D(source, uv + step * float(i)) + texture2D(source, uv - step * float(i)));
        weight += 2.0 * w;
    }
    gl_FragColor = sum / weight;
}
