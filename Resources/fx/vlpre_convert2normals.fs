#version 120
// Normals of a height image by its central differences (bCreate), else the
// normal image unchanged.
uniform sampler2D scene;
uniform vec2 invTexSize;
uniform float bCreate;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    vec4 c = texture2D(scene, uv);
    if (bCreate > 0.0) {
        float l = texture2D(scene, uv - vec2(invTexSize.x, 0.0)).r;
        float r = texture2D(scene, uv + vec2(invTexSize.x, 0.0)).r;
        float d = texture2D(scene, uv - vec2(0.0, invTexSize.y)).r;
        float u = texture2D(scene, uv + vec2(0.0, invTexSize.y)).r;
        vec3 n = normalize(vec3((l - r) * 4.0, (d - u) * 4.0, 1.0));
        gl_FragColor = vec4(n * 0.5 + 0.5, 1.0);
    } else {
        gl_FragColor = c;
    }
}
