#version 120
// The finished picture; read back for export it is unpremultiplied.
uniform sampler2D source;
uniform float bExportMode;
void main()
{
    vec4 c = texture2D(source, gl_TexCoord[0].xy);
    if (bExportMode > 0.0 && c.a > 0.0)
        c.rgb /= c.a;
    gl_FragColor = c;
}
