// One exhaust puff of the scene's exhaust field (one instanced draw for all of them). Nothing
// moves a puff on the CPU: its instance holds where it started (origin), its velocity (basis
// column X), colour, and custom (birth, life, size, growth); its place, size and fade follow
// from u_now, the field's clock. A puff outside its life (never emitted, or expired) is sent
// behind the far plane and discarded.
#pragma render additive no_depth_write cull_none
uniform sampler2D disc;
uniform float u_now = 0.0;

#vertex
out float puff_t;
void main() {
  mat4 inst = vx_instance_matrix();
  vec3 vel = inst[0].xyz;
  vec3 start = inst[3].xyz;
  vec4 c = vx_instance_custom;
  float age = u_now - c.x;
  float t = age / max(c.y, 0.0001);
  puff_t = t;
  vx_v_uv = vx_uv;
  vx_v_uv2 = vx_uv2;
  vx_v_custom = c;
  vx_v_normal = vec3(0.0, 0.0, 1.0);
  if (t < 0.0 || t >= 1.0 || vx_instance_color.a <= 0.0) {
    vx_v_color = vec4(0.0);
    vx_v_world_position = start;
    gl_Position = vec4(0.0, 0.0, 2.0, 1.0);  // outside the clip volume: no fragments
    return;
  }
  vec3 centre = (vx_base * vec4(start + vel * age, 1.0)).xyz;
  float size = c.z * (1.0 + c.w * t);
  vec3 wp = centre + (vx_inv_view * vec4(vx_position.xy * size, 0.0, 0.0)).xyz;
  // Quick in, slow out: a puff blooms at once and thins away over its life.
  float fade = smoothstep(0.0, 0.06, t) * (1.0 - t) * (1.0 - t);
  vx_v_color = vec4(vx_instance_color.rgb, vx_instance_color.a * fade);
  vx_v_world_position = wp;
  gl_Position = vx_view_projection * vec4(wp, 1.0);
}

#fragment
in float puff_t;
void main() {
  if (puff_t < 0.0 || puff_t >= 1.0) discard;
  float a = texture(disc, vx_v_uv).a * vx_v_color.a;
  if (a < 0.002) discard;
  vx_frag_color = vec4(vx_v_color.rgb, a);  // the additive blend scales by alpha
}
