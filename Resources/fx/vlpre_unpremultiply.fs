#version 120
// The rendered layer, multiplied by the 2D mask's red channel (useMask) at
// textureScale x the texture coordinate (the mask unit's texture matrix: the
// view's coordinates through the page to the mask's). It stays
// premultiplied, live and in export alike.
uniform sampler2D scene;
uniform sampler2D mask;
uniform mat4 textureScale;
uniform float useMask;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    vec4 c = texture2D(scene, uv);
    if (useMask > 0.0)
        c *= texture2D(mask, (textureScale * vec4(uv, 0.0, 1.0)).xy).r;
    gl_FragColor = c;
}
