#version 120
// Turns the tangent-plane part of the normals by rotateAngle (radians), so
// they follow the texture's rotation.
uniform sampler2D scene;
uniform float rotateAngle;
void main()
{
    vec4 c = texture2D(scene, gl_TexCoord[0].xy);
    vec3 n = c.rgb * 2.0 - 1.0;
    float s = sin(rotateAngle);
    float k = cos(rotateAngle);
    n.xy = vec2(k * n.x - s * n.y, s * n.x + k * n.y);
    gl_FragColor = vec4(n * 0.5 + 0.5, c.a);
}
