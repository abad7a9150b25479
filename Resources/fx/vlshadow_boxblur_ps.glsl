#version 120
// A box blur of blurSize texels along "direction". With "expand" the result
// is the larger of the mean and the sample itself (the shadow grows, never
// shrinks); with "variable" the radius follows the sample's alpha; with
// "oneSided" only the samples ahead count (the motion blur).
uniform sampler2D source;
uniform vec4 invTexSize;
uniform float blurSize;
uniform vec2 direction;
uniform float expand;
uniform float variable;
uniform float oneSided;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    vec4 centre = texture2D(source, uv);
    float radius = clamp(blurSize, 0.0, 128.0);
    if (variable > 0.0)
        radius *= centre.a;
    int n = int(floor(radius));
    float edge = radius - float(n);
    float behind = oneSided > 0.0 ? 0.0 : 1.0;
    vec2 step = direction * invTexSize.xy;
    vec4 sum = centre;
    float weight = 1.0;
    for (int i = 1; i <= n; ++i) {
        sum += texture2D(source, uv + step * float(i)) + behind * texture2D(source, uv - step * float(i));
        weight += 1.0 + behind;
    }
    // The fractional part of the radius as a partial outer sample.
    sum += edge * (texture2D(source, uv + step * float(n + 1)) + behind * texture2D(source, uv - step * float(n + 1)));
    weight += edge * (1.0 + behind);
    vec4 mean = sum / weight;
    gl_FragColor = expand > 0.0 ? max(mean, centre) : mean;
}
