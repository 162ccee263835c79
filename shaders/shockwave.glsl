// The shock ring of an explosion: a camera-facing square of side 2 scaled to the blast, a thin
// bright ring at its rim with a faint wash inside, fading as "age" runs from 0 to 1. "seed"
// breaks the ring's brightness up a little differently each time.
#pragma render additive no_depth_write cull_none
uniform float age = 0.0;
uniform float seed = 0.0;

#vertex
void main() {
  mat4 model = vx_model_matrix();
  float size = length(model[0].xyz);
  vec3 wp = model[3].xyz + (vx_inv_view * vec4(vx_position.xy * size, 0.0, 0.0)).xyz;
  vx_v_world_position = wp;
  vx_v_normal = normalize(vx_camera_position - wp);
  vx_v_uv = vx_uv;
  vx_v_uv2 = vx_uv2;
  vx_v_color = vx_color * vx_instance_color;
  vx_v_custom = vx_instance_custom;
  gl_Position = vx_view_projection * vec4(wp, 1.0);
}

#fragment
void main() {
  vec2 p = vx_v_uv * 2.0 - 1.0;
  float r = length(p);
  float ang = atan(p.y, p.x);
  float wobble = 0.75 + 0.25 * sin(ang * 7.0 + seed) * sin(ang * 3.0 - seed * 1.7);
  float width = 0.06 + 0.1 * age;
  float ring = exp(-pow((r - 0.82) / width, 2.0)) * wobble;
  float wash = (1.0 - smoothstep(0.0, 0.85, r)) * 0.12;
  float fade = (1.0 - age) * (1.0 - age * 0.5);
  vec3 col = mix(vec3(1.0, 0.92, 0.72), vec3(1.0, 0.6, 0.25), age) * 4.0;
  float a = (ring + wash) * fade;
  vx_frag_color = vec4(col * a, a);
}
