#version 120
// A Gaussian along one axis over a radius in texels: blurSize for the focus
// blur, glowRadius for the glow (each material leaves the other at 0); the
// standard deviation is the radius times sigmaRatio.
uniform sampler2D source;
uniform vec4 invTexSize;
uniform float blurSize;
uniform float glowRadius;
uniform float sigmaRatio;
uniform vec2 direction;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    float radius = clamp(blurSize + glowRadius, 0.0, 96.0);
    float sigma = max(radius * sigmaRatio, 0.001);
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
