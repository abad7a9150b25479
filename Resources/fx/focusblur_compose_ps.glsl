#version 120
// The finished picture, premultiplied (live and in export).
uniform sampler2D source;
void main()
{
    vec4 c = texture2D(source, gl_TexCoord[0].xy);
    gl_FragColor = c;
}
