#version 120
// Shifts the image's hue, saturation and brightness by offsetColor (x, y, z).
uniform sampler2D diffuse;
uniform vec4 offsetColor;
#include "vlhsv.glsl"
void main()
{
    vec4 c = texture2D(diffuse, gl_TexCoord[0].xy);
    vec3 hsv = rgb2hsv(c.rgb);
    hsv.x = fract(hsv.x + offsetColor.x + 1.0);
    hsv.yz = clamp(hsv.yz + offsetColor.yz, 0.0, 1.0);
    gl_FragColor = vec4(hsv2rgb(hsv), c.a);
}
