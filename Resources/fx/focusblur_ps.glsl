#version 120
// Sharp at the focus depth, fully blurred half the object's depth away. The
// blur reaches the background next to the object through the blurred picture.
uniform sampler2D scene;
uniform sampler2D blurred;
uniform sampler2D depth;
uniform float blurSize;
uniform float focusDepth;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    vec4 sharp = texture2D(scene, uv);
    vec4 soft = texture2D(blurred, uv);
    float d = texture2D(depth, uv).r;
    float amount = blurSize > 0.0 ? clamp(abs(d - focusDepth) * 2.0, 0.0, 1.0) : 0.0;
    gl_FragColor = mix(sharp, soft, amount);
}
