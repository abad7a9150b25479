#version 120
// The normal image as it is, or its brightness when normals are to be made
// from it as a height image (bCreate).
uniform sampler2D scene;
uniform float bCreate;
void main()
{
    vec4 c = texture2D(scene, gl_TexCoord[0].xy);
    if (bCreate > 0.0) {
        float g = dot(c.rgb, vec3(0.299, 0.587, 0.114));
        gl_FragColor = vec4(g, g, g, 1.0);
    } else {
        gl_FragColor = c;
    }
}
